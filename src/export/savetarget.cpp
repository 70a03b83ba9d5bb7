#include "export/savetarget.h"

#include "core/context.h"
#include "core/forms.h"
#include "export/exportwindows.h"
#include "export/messages.h"
#include "folders/folders.h"
#include "platform/files.h"
#include "sheet/form2.h"

#include <QPointer>

namespace kumi {

namespace {

using namespace exporttext;

// Both file names a save may write must fit in one directory entry (255 bytes on the usual Linux
// file systems) with room for the suffix of the temporary file written beside it.
constexpr int kLongestFileName = 255 - 7;

QString overwriteQuestion(SaveKind kind)
{
    return kind == SaveKind::SheetBmp ? kOverwriteBmp : kOverwriteBmpOrJpeg;
}

QWidget* frontWindow(Context& ctx, SaveKind kind)
{
    if (kind == SaveKind::Picture) return ctx.forms().form10();
    return ctx.forms().form2();
}

}  // namespace

QString jpegPathFor(const QString& bmpPath)
{
    return bmpPath.chopped(3) + QStringLiteral("jpg");
}

QString fileNameProblem(const QString& name)
{
    if (name.isEmpty()) return {};
    static const QString reserved = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || reserved.contains(c))
            return kBadCharacters;
    }
    if (name.count(QLatin1Char('.')) == name.size()) return kDotsOnly;
    if ((name + QStringLiteral(".bmp")).toUtf8().size() > kLongestFileName) return kNameTooLong;
    return {};
}

std::optional<int> parseJpegQuality(const QString& text)
{
    // Typed through a Japanese input method the digits often arrive full-width.
    const QString plain = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (plain.isEmpty()) return std::nullopt;
    for (const QChar c : plain)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const int value = plain.toInt(&ok);
    if (!ok || value > 100) return std::nullopt;
    return value;
}

void onSaveNameEntryClicked(Context& ctx, int index)
{
    Form8* f8 = ctx.forms().form8();
    const QString entry = f8->File1->entryText(index);
    f8->Text1->setText(entry.left(entry.indexOf(QLatin1Char('.'))));
}

void onSaveNameOk(Context& ctx)
{
    Form8* f8 = ctx.forms().form8();
    const QString problem = fileNameProblem(f8->Text1->text());
    if (!problem.isEmpty()) {
        ctx.ui.message(problem, kTitle);
        f8->Text1->setFocus();
        f8->Text1->selectAll();
        return;
    }
    const std::optional<int> quality = parseJpegQuality(f8->Combo1->currentText());
    if (!quality) {
        ctx.ui.message(kBadQuality, kTitle);
        f8->Combo1->setFocus();
        return;
    }
    ctx.state.jpegQuality = static_cast<int16_t>(*quality);
    f8->hide();
}

std::optional<QString> chooseSaveTarget(Context& ctx, SaveKind kind)
{
    AppState& s = ctx.state;
    s.folderChooserMode = 2;
    chooseFolder(ctx);
    if (s.saveFolder.isEmpty()) {
        ctx.ui.message(kGiveUp, kTitle);
        return std::nullopt;
    }
    s.saveFolder = folderText(s.saveFolder);

    for (;;) {
        QPointer<Form8> f8 = ctx.forms().form8();
        f8->Label2->setCaption(s.saveFolder);
        s.nameDialogClosed = 0;
        ctx.ui.runModal(f8);

        if (s.nameDialogClosed == 1 || !f8) {
            s.nameDialogClosed = 0;
            return std::nullopt;
        }
        const QString name = f8->Text1->text();
        if (name.isEmpty()) {
            ctx.forms().unload(8);
            ctx.ui.message(kGiveUp, kTitle);
            return std::nullopt;
        }
        s.fname = name + QStringLiteral(".bmp");
        QStringList tested{s.fname};
        if (kind != SaveKind::SheetBmp) tested << name + QStringLiteral(".jpg");

        bool replaceAgreed = true;
        for (int i = 0; replaceAgreed && f8 && i < f8->File1->entryCount(); ++i) {
            if (!tested.contains(f8->File1->entryText(i), Qt::CaseSensitive)) continue;
            replaceAgreed = ctx.ui.message(overwriteQuestion(kind), kQuestionTitle,
                                           Buttons::OkCancel) == Answer::Ok;
        }
        if (!replaceAgreed) {
            ctx.forms().unload(8);
            continue;
        }

        QWidget* front = frontWindow(ctx, kind);
        front->raise();
        front->activateWindow();

        const QString path = joinPath(s.saveFolder, s.fname);
        ctx.forms().unload(8);
        if (!folderExists(s.saveFolder)) {
            ctx.ui.message(kBadTarget, kTitle);
            return std::nullopt;
        }
        return path;
    }
}

}  // namespace kumi
