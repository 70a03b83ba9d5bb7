#include "editing/removing.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "core/selection.h"
#include "platform/memory.h"
#include "sheet/engine.h"
#include "sheet/form2.h"
#include "sheet/sheetrun.h"
#include "sheet/sheetview.h"

namespace kumi {

namespace {

const QString kMessageTitle = QStringLiteral("メッセージ");
const QString kSelectToRemove =
    QStringLiteral("表示消去したい画像をダブルクリックして\n選択してから消去を実行してください。");
const QString kLastCannotGo = QStringLiteral("最後の画像は削除できません。");

}  // namespace

void removeSelectedPicture(Context& ctx)
{
    AppState& s = ctx.state;
    Form1* f1 = ctx.forms().form1();
    Form2* f2 = ctx.forms().form2();
    // A layout run places each cell after the one before it and yields meanwhile; a removal then
    // would pull the ground from under it, so the click is ignored as a second layout click is.
    if (ctx.services.sheet->layoutRunning) return;
    if (s.indexn2.isEmpty()) {
        ctx.ui.message(kSelectToRemove, kMessageTitle);
        return;
    }
    f2->show();
    s.indexn2 = f1->Label2->caption();
    const std::optional<int> n = selectedPictureNumber(ctx);
    if (n && *n == s.maxid) {
        ctx.ui.message(kLastCannotGo, kMessageTitle);
        return;
    }
    // A number that names no cell (already removed) removes nothing and keeps the selection.
    if (!n || !f2->Imagex.exists(*n)) return;
    ctx.sheetChanging(SheetChange::Removal, *n);
    removeCell(shownSheet(ctx), *n);
    f2->Imagex.destroy(*n);
    f2->Labelx.destroy(*n);
    releaseFreedMemory();
    f1->Label2->setCaption(QString());
}

void clearSheet(Context& ctx)
{
    AppState& s = ctx.state;
    Form1* f1 = ctx.forms().form1();
    Form2* f2 = ctx.forms().form2();
    if (ctx.services.sheet->layoutRunning) return;
    ctx.sheetChanging(SheetChange::Clear);
    clearCells(shownSheet(ctx));
    for (int n = 1; n <= s.maxid; ++n) {
        f2->Imagex.destroy(n);
        f2->Labelx.destroy(n);
    }
    f2->Picture1->clearDrawing();
    mirrorSheetState(ctx);
    f1->Label2->setCaption(QString());
    f2->Label1->hide();
    f1->al11->check(0);
    f2->clearDrawing();
    releaseFreedMemory();
}

}  // namespace kumi
