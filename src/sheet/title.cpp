/*
 * Handles the album title: the menu that shows, hides or edits it, and the modal dialog used to
 * edit it. The edit path runs the dialog, then reads its text, size and face once it closes.
 * Escape sets a shared cancelled flag, which makes the menu restore the dialog's fields and leave
 * the title alone. Text is applied first, then size, then face. A failing step shows a message and
 * stops, so an unusable size also leaves the face unchanged, while the new text stays.
 */
#include "sheet/title.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "platform/fonts.h"
#include "sheet/engine.h"
#include "sheet/form2.h"
#include "sheet/form6.h"
#include "sheet/sheetrun.h"
#include "sheet/sheetview.h"

#include <QPointer>
#include <cmath>

namespace kumi {

namespace {

// The title dialog's slot in the forms registry. touch<Form6> with it yields the dialog, built
// afresh after it has been closed.
constexpr int kWindow = 6;

// The largest size a face takes, in points.
constexpr double kLargestPointSize = 2160;

Form6* titleDialog(Context& ctx)
{
    return ctx.forms().touch<Form6>(kWindow);
}

// The title's face and size as the value has them, and the size it takes.
void showTitleFont(Context& ctx)
{
    Caption* title = ctx.forms().form2()->Label1;
    const LabelSnapshot& value = shownSheet(ctx).title;
    // Starting from the control's own font keeps its other attributes; only the size and family
    // come from the value.
    QFont font = title->font();
    font.setPointSizeF(value.pointSize);
    font.setFamily(value.face);
    title->setFont(font);
    ctx.display.resize(title, value.rect.width(), value.rect.height());
}

}  // namespace

const char* const kTitleFaces[10] = {
    "ＭＳ Ｐゴシック", "ＭＳ Ｐ明朝",      "標準ゴシック",     "標準明朝",       "ＭＳ ゴシック",
    "ＭＳ 明朝",       "HGP創英角ｺﾞｼｯｸUB", "HGP創英角ﾎﾟｯﾌﾟ体", "HG正楷書体-PRO", "HG丸ｺﾞｼｯｸM-PRO"};
const char* const kTitleSizes[11] = {"12", "14", "16", "18", "20", "24",
                                     "28", "32", "36", "40", "50"};

std::optional<double> titlePointSize(const QString& text)
{
    bool ok = false;
    const double points = text.normalized(QString::NormalizationForm_KC).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(points) || points < 1 || points > kLargestPointSize)
        return std::nullopt;
    return points;
}

void loadTitleDialog(Context& ctx, Form6& f)
{
    for (const char* size : kTitleSizes) f.Combo1->addItem(QString::fromUtf8(size));
    // The field texts are set after the lists are filled. The text box then takes the title's
    // background colour and its current text.
    f.Combo1->setText(QStringLiteral("16"));
    for (const char* face : kTitleFaces) f.Combo2->addItem(QString::fromUtf8(face));
    f.Combo2->setText(QStringLiteral("標準ゴシック"));
    Caption* title = ctx.forms().form2()->Label1;
    QPalette pal = f.Text1->palette();
    pal.setColor(QPalette::Base, title->backgroundColor());
    f.Text1->setPalette(pal);
    f.Text1->setText(title->caption());
}

void onTitleDialogOk(Context& ctx)
{
    titleDialog(ctx)->hide();
}

void onTitleDialogEscape(Context& ctx)
{
    // onAlbumTitleMenu reads this flag after runModal returns; OK leaves it false.
    ctx.services.sheet->titleCancelled = true;
    titleDialog(ctx)->hide();
}

void onAlbumTitleMenu(Context& ctx, int k)
{
    Form1* f1 = ctx.forms().form1();
    Caption* title = ctx.forms().form2()->Label1;
    SheetSnapshot& sheet = shownSheet(ctx);
    // Only items 0 and 1 move the mark; item 2 keeps the current one.
    if (k == 0 || k == 1) f1->al11->check(k);
    if (k == 0 || k == 1) {
        sheet.title.visible = k == 1;
        title->setVisible(k == 1);
        return;
    }

    // The QPointer becomes null if the dialog is destroyed while it runs, for example when it is
    // closed with its close box.
    QPointer<Form6> shown = titleDialog(ctx);
    // What the dialog holds as it opens, given back when Escape gives up the changes.
    const QString openedText = shown->Text1->text();
    const QString openedSize = shown->Combo1->text();
    const QString openedFace = shown->Combo2->text();
    bool& cancelled = ctx.services.sheet->titleCancelled;
    // Cleared before each run, so a cancel from an earlier opening does not count.
    cancelled = false;
    ctx.ui.runModal(shown);
    // If the dialog was destroyed, cancelled is ignored and the values are read from a freshly
    // built one.
    if (shown && cancelled) {
        shown->Text1->setText(openedText);
        shown->Combo1->setText(openedSize);
        shown->Combo2->setText(openedFace);
        return;
    }
    // Closed with its close box, the dialog is gone; its fields are read from one built afresh.
    Form6* f6 = titleDialog(ctx);
    // The text is applied before the size and face are checked, so it stays even when either of
    // them fails.
    setTitleText(sheet, f6->Text1->text());
    showLabelText(ctx.display, title, sheet.title);

    const std::optional<double> points = titlePointSize(f6->Combo1->text());
    if (!points) {
        ctx.ui.message(kNoSuchFontText);
        return;
    }
    // The size is applied and shown before the face is checked, so an unavailable face still
    // leaves the new size in place.
    restyleTitle(sheet, [&points](LabelSnapshot& l) { l.pointSize = *points; });
    showTitleFont(ctx);

    const QString face = f6->Combo2->text();
    if (!faceInstalled(face)) {
        ctx.ui.message(kNoSuchFontText);
        return;
    }
    restyleTitle(sheet, [&face](LabelSnapshot& l) { l.face = face; });
    showTitleFont(ctx);
}

}  // namespace kumi
