#include "editing/commands.h"

#include "core/context.h"
#include "core/form1.h"
#include "editing/moving.h"
#include "editing/removing.h"

namespace kumi {

void wireEditingCommands(Context& ctx, Form1& f)
{
    const auto onClick = [&f](QPushButton* button, auto handler) {
        QObject::connect(button, &QPushButton::clicked, &f, handler);
    };
    onClick(f.Command1, [&ctx] { moveSelection(ctx, MoveDirection::Right); });
    onClick(f.Command2, [&ctx] { moveSelection(ctx, MoveDirection::Left); });
    onClick(f.Command3, [&ctx] { moveSelection(ctx, MoveDirection::Up); });
    onClick(f.Command4, [&ctx] { moveSelection(ctx, MoveDirection::Down); });
    onClick(f.Command5, [&ctx] { moveCanvasToOrigin(ctx); });
    onClick(f.Command6, [&ctx] { removeSelectedPicture(ctx); });
    onClick(f.Command9, [&ctx] { clearSheet(ctx); });
}

}  // namespace kumi
