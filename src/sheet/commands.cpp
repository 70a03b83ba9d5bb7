#include "sheet/commands.h"

#include "core/context.h"
#include "core/form1.h"
#include "sheet/layout.h"

namespace kumi {

void wireSheetCommands(Context& ctx, Form1& f)
{
    QObject::connect(f.Command7, &QPushButton::clicked, &f, [&ctx] { placeSelectedPictures(ctx); });
}

}  // namespace kumi
