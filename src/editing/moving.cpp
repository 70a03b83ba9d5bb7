#include "editing/moving.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "core/selection.h"
#include "platform/units.h"
#include "sheet/form2.h"

namespace kumi {

namespace {

const QString kMessageTitle = QStringLiteral("メッセージ");
const QString kSelectToMove =
    QStringLiteral("移動したい画像をダブルクリックして\n選択してから移動を実行してください。");

// Moves `w` by `step` twips towards `direction`, the other coordinate kept.
void shift(const Display& d, QWidget* w, MoveDirection direction, double step)
{
    if (!w) return;
    switch (direction) {
        case MoveDirection::Right:
            d.setLeft(w, d.left(w) + step);
            break;
        case MoveDirection::Left:
            d.setLeft(w, d.left(w) - step);
            break;
        case MoveDirection::Up:
            d.setTop(w, d.top(w) - step);
            break;
        case MoveDirection::Down:
            d.setTop(w, d.top(w) + step);
            break;
    }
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
    const Display& d = ctx.display;
    Form1* f1 = ctx.forms().form1();
    Form2* f2 = ctx.forms().form2();
    const bool fast = f1->Check1->isChecked();

    // Steps of the same object in the same direction are told apart from other moves.
    const int way = static_cast<int>(direction);
    if (s.selectedItemKind == 1) {
        ctx.sheetChanging(SheetChange::Move, 10 + way);
        shift(d, f2->Label1, direction, titleStep(fast));
        return;
    }
    if (f1->Check3->isChecked()) {
        ctx.sheetChanging(SheetChange::Move, 20 + way);
        shift(d, f2->Picture1, direction, pictureStep(direction, fast));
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
    shift(d, f2->Imagex(*n), direction, step);
    if (Caption* caption = f2->Labelx(*n)) {
        shift(d, caption, direction, step);
        caption->raise();
    }
}

void moveCanvasToOrigin(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    ctx.sheetChanging(SheetChange::Move, -1);
    ctx.display.setTop(f2->Picture1, 0);
    ctx.display.setLeft(f2->Picture1, 0);
}

}  // namespace kumi
