#include "editing/moving.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "core/selection.h"
#include "platform/units.h"
#include "sheet/engine.h"
#include "sheet/form2.h"
#include "sheet/sheetview.h"

namespace kumi {

namespace {

const QString kMessageTitle = QStringLiteral("メッセージ");
const QString kSelectToMove =
    QStringLiteral("移動したい画像をダブルクリックして\n選択してから移動を実行してください。");

// `step` twips towards `direction`.
QPointF shift(MoveDirection direction, double step)
{
    switch (direction) {
        case MoveDirection::Right:
            return {step, 0};
        case MoveDirection::Left:
            return {-step, 0};
        case MoveDirection::Up:
            return {0, -step};
        case MoveDirection::Down:
            break;
    }
    return {0, step};
}

}  // namespace

double titleStep(bool fast)
{
    return fast ? 300 : 80;
}

double pictureStep(MoveDirection direction, bool fast)
{
    if (!fast) return 50;
    return direction == MoveDirection::Right || direction == MoveDirection::Left ? 500 : 300;
}

void moveSelection(Context& ctx, MoveDirection direction)
{
    const AppState& s = ctx.state;
    Form1* f1 = ctx.forms().form1();
    Form2* f2 = ctx.forms().form2();
    SheetSnapshot& sheet = shownSheet(ctx);
    const bool fast = f1->Check1->isChecked();

    // Steps of the same object in the same direction are told apart from other moves.
    const int way = static_cast<int>(direction);
    if (s.selectedItemKind == 1) {
        ctx.sheetChanging(SheetChange::Move, 10 + way);
        sheet.title.rect.translate(shift(direction, titleStep(fast)));
        showTitlePlace(ctx);
        return;
    }
    if (f1->Check3->isChecked()) {
        ctx.sheetChanging(SheetChange::Move, 20 + way);
        putCanvasAt(ctx, sheet.canvas.topLeft() + shift(direction, pictureStep(direction, fast)));
        return;
    }
    if (s.indexn2.isEmpty()) {
        ctx.ui.message(kSelectToMove, kMessageTitle);
        return;
    }
    const std::optional<int> n = selectedPictureNumber(ctx);
    if (!n) return;
    // Cell and caption move each by the step, so the caption keeps its offset from the cell; a
    // picture placed without a caption moves alone.
    const double step = pictureStep(direction, fast);
    ctx.sheetChanging(SheetChange::Move, 100 * *n + way);
    moveCell(sheet, *n, shift(direction, step));
    showCellPlace(ctx, *n);
    if (Caption* caption = f2->Labelx(*n)) caption->raise();
}

void moveCanvasToOrigin(Context& ctx)
{
    ctx.sheetChanging(SheetChange::Move, -1);
    putCanvasAt(ctx, QPointF(0, 0));
}

}  // namespace kumi
