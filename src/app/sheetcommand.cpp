// `kumishashin sheet`: the program put together as for the window, driven through the same
// menus, boxes and buttons a person uses ("見出し", "サイズ", the file list, "一覧表示決定",
// "全消去"), its sheet taken as a snapshot and drawn by the print renderer, so the command's
// sheets are the window's.
#include "app/sheetcommand.h"

#include "app/commandprogress.h"
#include "app/composition.h"
#include "app/sheetoptions.h"
#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "core/settings.h"
#include "core/startup.h"
#include "folders/folders.h"
#include "keeping/reopen.h"
#include "keeping/sheetfile.h"
#include "platform/budgets.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/reasons.h"
#include "platform/ui.h"
#include "printing/estimate.h"
#include "printing/messages.h"
#include "printing/output.h"
#include "printing/renderer.h"
#include "printing/savedefaults.h"
#include "sheet/background.h"
#include "sheet/cellsize.h"
#include "sheet/form6.h"
#include "sheet/layout.h"
#include "sheet/outputpictures.h"
#include "sheet/sheetrun.h"
#include "sheet/snapshot.h"
#include "sheet/title.h"

#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace kumi {

namespace {

// The program's messages on standard error; every question is answered as a person making the
// sheet would (OK), and a dialog is taken as filled in already.
class CommandUi final : public Ui {
public:
    explicit CommandUi(CommandProgress& progress) : progress_(progress) {}
    Answer message(const QString& text, const QString&, Buttons buttons) override
    {
        if (buttons == Buttons::Ok) progress_.say(text);
        return Answer::Ok;
    }
    QString browseForFolder(const QString&) override { return {}; }
    void runModal(QWidget*) override {}
    void clearClipboard() override {}
    void putClipboardImage(const QImage&) override {}
    QImage clipboardImage() override { return {}; }
    void endProgram() override {}

private:
    CommandProgress& progress_;
};

// A picture to place: its folder and its name in the file list there.
struct Picture {
    QString folder;
    QString name;
};

bool sameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// Opens `folder` in the folder list, as a click there does; the file list follows it. False when
// the folder cannot be listed.
bool openFolder(Form1* f1, const QString& folder)
{
    if (!sameFolder(f1->File1->path(), folder)) f1->Dir1->setPath(folder);
    return sameFolder(f1->File1->path(), folder);
}

class SheetCommand {
public:
    SheetCommand(const SheetOptions& options, Context& ctx, CommandProgress& progress)
        : o_(options), ctx_(ctx), f1_(ctx.forms().form1()), progress_(progress)
    {
    }

    // The menus and boxes set as the options ask; a problem with them is a usage error.
    QString chooseLooks();
    // The pictures of the paths in the order they are placed; files that the file list does not
    // show are named and skipped.
    std::vector<Picture> findPictures();
    int makeSheets(const std::vector<Picture>& pictures);
    int renderSavedSheet();

    int skipped = 0;

private:
    // Lays sheet `k` (0-based) out from `batch` on a cleared sheet; the pictures placed.
    int layOut(int k, const std::vector<Picture>& batch);
    QString outputName(int k, int sheets) const;
    PaperChoice paperFor(const SheetSnapshot& sheet) const;
    // The reason a sheet cannot be written (it does not fit the disk or a picture's limits).
    QString unwritable(const SheetSnapshot& sheet, const QString& folder) const;
    RenderProgress drawingProgress(int k);
    bool checkTargets(const QStringList& targets);
    // Makes `sheets` sheets, `prepare` putting sheet k (0-based) on the sheet window (false: it
    // has nothing to draw), and writes them: the exit status.
    int writeSheets(int sheets, const std::function<bool(int)>& prepare);

    const SheetOptions& o_;
    Context& ctx_;
    Form1* f1_;
    CommandProgress& progress_;
};

QString SheetCommand::chooseLooks()
{
    if (o_.captionMode) f1_->m11->item(*o_.captionMode)->trigger();
    if (o_.widthRule) f1_->m221->item(*o_.widthRule)->trigger();
    if (o_.canvasWidth) f1_->scwid11->item(*o_.canvasWidth)->trigger();
    if (!o_.cellWidth.isEmpty()) {
        // A row of the "サイズ" menu when one has this size, otherwise typed into the boxes.
        const QString size = o_.cellWidth + QLatin1Char('x') + o_.cellHeight;
        bool fromMenu = false;
        for (int k = 0; QAction* row = f1_->m21->item(k); ++k)
            if (row->text() == size) {
                row->trigger();
                fromMenu = true;
                break;
            }
        if (!fromMenu) {
            f1_->Text1->setText(o_.cellWidth);
            f1_->Text2->setText(o_.cellHeight);
        }
    }
    const QString cellProblem =
        CellBoxes(ctx_.display)
            .problem(f1_->Text1->text(), f1_->Text2->text(), ctx_.state.kankaku == 1);
    if (!cellProblem.isEmpty()) return cellProblem;
    if (o_.pattern) f1_->Combo2->setCurrentIndex(*o_.pattern);
    if (o_.background) {
        ctx_.state.midasicol = 0;  // the colour goes to the sheet, not to the captions
        pickColour(ctx_, *o_.background);
    }
    if (o_.title) {
        // The title dialog filled in as a person types into it, then its ＯＫ.
        Form6* f6 = ctx_.forms().touch<Form6>(6);
        if (!o_.titleSize.isEmpty()) {
            if (!titlePointSize(o_.titleSize))
                return QStringLiteral("--title-size「%1」: %2").arg(o_.titleSize, kNoSuchFontText);
            f6->Combo1->setText(o_.titleSize);
        }
        if (!o_.titleFace.isEmpty()) {
            if (!faceInstalled(o_.titleFace))
                return QStringLiteral("--title-font「%1」: %2").arg(o_.titleFace, kNoSuchFontText);
            f6->Combo2->setText(o_.titleFace);
        }
        f6->Text1->setText(*o_.title);
        f1_->al11->item(2)->trigger();
        f1_->al11->item(1)->trigger();
    }
    return {};
}

std::vector<Picture> SheetCommand::findPictures()
{
    std::vector<Picture> pictures;
    // Files of one folder given one after another are placed together, in the file list's order,
    // as the window places a selection.
    QString runFolder;
    size_t runStart = 0;
    QHash<QString, int> listed;  // the names of the file list open now, by their place
    auto listFolder = [&](const QString& folder) {
        listed.clear();
        if (!openFolder(f1_, folder)) return false;
        for (int i = 0; i < f1_->File1->entryCount(); ++i)
            listed.insert(f1_->File1->entryText(i), i);
        return true;
    };
    auto sortRun = [&] {
        std::stable_sort(pictures.begin() + qsizetype(runStart), pictures.end(),
                         [&](const Picture& a, const Picture& b) {
                             return listed.value(a.name) < listed.value(b.name);
                         });
    };
    for (const QString& path : o_.paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            sortRun();
            runFolder.clear();
            if (!listFolder(path)) {
                progress_.say(QStringLiteral("フォルダーを開けません / cannot open the folder: %1")
                                  .arg(path));
                ++skipped;
                continue;
            }
            for (int i = 0; i < f1_->File1->entryCount(); ++i)
                pictures.push_back({path, f1_->File1->entryText(i)});
            continue;
        }
        const QString folder = info.absolutePath();
        if (runFolder.isEmpty() || !sameFolder(folder, runFolder)) {
            sortRun();
            runFolder = folder;
            runStart = pictures.size();
            listFolder(folder);
        }
        if (!listed.contains(info.fileName())) {
            progress_.say(QStringLiteral("画像ファイルとして一覧に出ないため、並べません / "
                                         "not a picture the file list shows: %1")
                              .arg(path));
            ++skipped;
            continue;
        }
        pictures.push_back({folder, info.fileName()});
    }
    sortRun();
    return pictures;
}

int SheetCommand::layOut(int k, const std::vector<Picture>& batch)
{
    AppState& s = ctx_.state;
    if (s.maxid > 0) {
        f1_->Command9->click();  // 全消去
        if (o_.title) f1_->al11->item(1)->trigger();
    }
    // The layout turns the event loop after every cell: the progress is told then.
    QTimer tell;
    tell.setInterval(100);
    QObject::connect(&tell, &QTimer::timeout, [&] { progress_.layingOut(k + 1, s.maxid); });
    tell.start();
    for (size_t first = 0; first < batch.size();) {
        size_t end = first;
        while (end < batch.size() && sameFolder(batch[end].folder, batch[first].folder)) ++end;
        if (openFolder(f1_, batch[first].folder)) {
            QSet<QString> names;
            for (size_t i = first; i < end; ++i) names.insert(batch[i].name);
            for (int i = 0; i < f1_->File1->entryCount(); ++i)
                f1_->File1->setEntrySelected(i, names.contains(f1_->File1->entryText(i)));
            f1_->Command7->click();  // 一覧表示決定
        }
        first = end;
    }
    tell.stop();
    const int placed = s.maxid;
    skipped += int(batch.size()) - placed;
    progress_.laidOut(k + 1, placed, int(batch.size()));
    return placed;
}

QString SheetCommand::outputName(int k, int sheets) const
{
    if (o_.kind == OutputKind::Pdf || sheets == 1) return o_.output;
    const QFileInfo out(o_.output);
    const int digits = std::max(2, int(QString::number(sheets).size()));
    return out.dir().filePath(QStringLiteral("%1-%2.%3")
                                  .arg(out.completeBaseName())
                                  .arg(k + 1, digits, 10, QLatin1Char('0'))
                                  .arg(out.suffix()));
}

PaperChoice SheetCommand::paperFor(const SheetSnapshot& sheet) const
{
    PaperChoice paper = o_.paper;
    // The paper is turned the way the sheet is, as the print dialog starts.
    if (!o_.orientationGiven) paper.orientation = orientationFor(sheet.canvas.size());
    return paper;
}

QString SheetCommand::unwritable(const SheetSnapshot& sheet, const QString& folder) const
{
    const QSize pixels = SheetRenderer::outputSize(sheet.canvas.size(), o_.dpi / 1440.0);
    if (o_.kind != OutputKind::Pdf &&
        (pixels.width() > kMaxOutputSide || pixels.height() > kMaxOutputSide))
        return printtext::tooLarge(pixels.width(), pixels.height(), kMaxOutputSide);
    const OutputEstimate estimate =
        estimateSheetOutput(sheet, o_.kind, o_.dpi, o_.quality, paperFor(sheet));
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() >= 0 &&
        estimate.least > storage.bytesAvailable())
        return printtext::noRoom((estimate.expected + (1 << 19)) >> 20,
                                 storage.bytesAvailable() >> 20);
    return {};
}

RenderProgress SheetCommand::drawingProgress(int k)
{
    return [this, k](int done, int, const QString& path) {
        progress_.drawing(k + 1, done, path);
        return true;
    };
}

// Refuses targets that exist (without --force) or cannot be replaced, before any work.
bool SheetCommand::checkTargets(const QStringList& targets)
{
    const QString folder = QFileInfo(o_.output).absolutePath();
    if (!folderExists(folder)) {
        progress_.say(printtext::kBadFolder + QLatin1Char(' ') + QDir::toNativeSeparators(folder));
        return false;
    }
    // Told before any picture is laid out, not after the first sheet's work.
    if (!QFileInfo(folder).isWritable()) {
        progress_.say(
            printtext::failed(QDir::toNativeSeparators(folder),
                              QStringLiteral("書き込めないフォルダー / folder not writable")));
        return false;
    }
    for (const QString& target : targets) {
        const QFileInfo info(target);
        if (info.isDir() || (info.exists() && !info.isSymLink() && !info.isWritable())) {
            progress_.say(
                printtext::failed(QDir::toNativeSeparators(target),
                                  QStringLiteral("置き換えられません / cannot be replaced")));
            return false;
        }
        if (info.exists() && !o_.force) {
            progress_.say(QStringLiteral("%1 はすでにあります。置き換えるには --force / "
                                         "exists; --force replaces it")
                              .arg(QDir::toNativeSeparators(target)));
            return false;
        }
    }
    return true;
}

int SheetCommand::makeSheets(const std::vector<Picture>& pictures)
{
    const int sheets = int((pictures.size() + kPicturesPerSheet - 1) / kPicturesPerSheet);
    // A picture is written at the resolution asked for, known before the layout: the layout
    // decodes each photo once at the size the picture draws it, instead of once for its cell and
    // again for the picture. A PDF's scale follows the sheet's size on the paper, known after.
    std::optional<OutputPictures> ready;
    if (o_.kind != OutputKind::Pdf) {
        ready.emplace(o_.dpi / 1440.0, memoryBudgets().printPictures);
        ctx_.services.sheet->outputPictures = &*ready;
    }
    const int status = writeSheets(sheets, [&](int k) {
        if (ready) ready->clear();  // what the previous sheet did not draw
        const auto first = pictures.begin() + qsizetype(k) * kPicturesPerSheet;
        const auto end =
            pictures.begin() +
            std::min<qsizetype>(qsizetype(k + 1) * kPicturesPerSheet, qsizetype(pictures.size()));
        if (layOut(k, std::vector<Picture>(first, end)) > 0) return true;
        progress_.say(
            QStringLiteral("台紙 %1 には並べられる写真がありません / sheet %1 has no pictures")
                .arg(k + 1));
        return false;
    });
    ctx_.services.sheet->outputPictures = nullptr;
    return status;
}

int SheetCommand::renderSavedSheet()
{
    SheetFileRead read = readSheetFile(o_.sheetFile);
    if (!read.sheet) {
        progress_.say(
            QStringLiteral("組写真ファイルを開けません / cannot open the sheet file: %1\n%2")
                .arg(QDir::toNativeSeparators(o_.sheetFile), read.problem));
        return kSheetBadUsage;
    }
    progress_.setPictures(int(read.sheet->cells.size()));
    return writeSheets(1, [&](int) {
        putSheetOnWindow(ctx_, std::move(*read.sheet));
        // A picture missing or unreadable keeps an empty cell, as in the window.
        const SheetSnapshot sheet = takeSnapshot(ctx_);
        bool any = false;
        for (const CellSnapshot& cell : sheet.cells) {
            if (cell.removed) continue;
            any = true;
            if (cell.bitmap.isNull()) ++skipped;
        }
        return any;
    });
}

int SheetCommand::writeSheets(int sheets, const std::function<bool(int)>& prepare)
{
    progress_.setSheets(sheets);
    QStringList targets;
    for (int k = 0; k < sheets; ++k) targets << outputName(k, sheets);
    if (o_.kind == OutputKind::Pdf) targets.removeDuplicates();
    if (!checkTargets(targets)) return kSheetNotWritten;
    const QString folder = QFileInfo(o_.output).absolutePath();

    QString error;
    QString writeError;
    QStringList fellBackPaths;
    int written = 0;
    // One sheet laid out, checked and drawn by `draw`; false stops the run (`error` says why).
    auto eachSheet = [&](int k,
                         const std::function<bool(SheetRenderer&, const SheetSnapshot&)>& draw) {
        if (!prepare(k)) return true;
        const SheetSnapshot sheet = takeSnapshot(ctx_);
        error = unwritable(sheet, folder);
        if (!error.isEmpty()) return false;
        SheetRenderer renderer = rendererForSheet(ctx_, sheet);
        if (!draw(renderer, sheet)) return false;
        for (const QString& p : renderer.fellBack())
            if (!fellBackPaths.contains(p)) fellBackPaths << p;
        ++written;
        return true;
    };

    bool ok = true;
    if (o_.kind == OutputKind::Pdf) {
        ok = writeFileAtomically(
            o_.output,
            [&](QIODevice& device) {
                std::optional<SheetPdf> pdf;
                for (int k = 0; k < sheets; ++k) {
                    const bool going = eachSheet(k, [&](SheetRenderer& r, const SheetSnapshot& s) {
                        if (!pdf) pdf.emplace(device, o_.dpi, sheetDocumentName(s));
                        if (!pdf->add(r, paperFor(s), drawingProgress(k), &error)) return false;
                        progress_.written(k + 1, o_.output);
                        return true;
                    });
                    if (!going) return false;
                }
                return pdf && pdf->finish();
            },
            &writeError);
    } else {
        // Each picture is written whole beside its target under a hidden name, and all take their
        // names at the end: a run that fails on the way leaves none of them.
        std::vector<std::pair<QString, QString>> staged;  // the hidden file, its name
        const QString part = QStringLiteral(".kumi-%1.part").arg(::getpid());
        for (int k = 0; ok && k < sheets; ++k) {
            const QString target = outputName(k, sheets);
            const QString stage = QFileInfo(target).dir().filePath(
                QLatin1Char('.') + QFileInfo(target).fileName() + part);
            ok = eachSheet(k, [&](SheetRenderer& r, const SheetSnapshot&) {
                const bool done = writeFileAtomically(
                    stage,
                    [&](QIODevice& device) {
                        return writeSheetPicture(device, r, o_.kind, o_.dpi, o_.quality,
                                                 drawingProgress(k), &error);
                    },
                    &writeError);
                if (done) {
                    staged.emplace_back(stage, target);
                    progress_.written(k + 1, target);
                }
                return done;
            });
        }
        if (ok) {
            for (const auto& [stage, target] : staged) {
                if (::rename(QFile::encodeName(stage).constData(),
                             QFile::encodeName(target).constData()) != 0) {
                    writeError = systemReason(errno);
                    ok = false;
                    break;
                }
            }
        }
        if (!ok)
            for (const auto& [stage, target] : staged) QFile::remove(stage);
    }
    // The system's reason (a full disk) says more than the encoder's failed write.
    if (knownSystemReason(writeError) || error.isEmpty()) error = writeError;
    if (ok && written == 0) {
        ok = false;
        error = QStringLiteral("並べられた写真がありません / no picture could be placed");
    }
    if (!fellBackPaths.isEmpty()) progress_.say(printtext::fellBack(fellBackPaths));
    if (!ok) {
        progress_.say(printtext::failed(QDir::toNativeSeparators(o_.output), error));
        return kSheetNotWritten;
    }
    return skipped > 0 ? kSheetSkipped : kSheetDone;
}

}  // namespace

int runSheetCommand(const SheetOptions& options, const QString& programFolder)
{
    CommandProgress progress(CommandProgress::styleFor(options.quiet));
    CommandUi ui(progress);
    useJapaneseFaces();

    // The settings are read from the folder the program starts in: a folder of the command's
    // own holding the file given, or the program's folder where the window keeps its own.
    QTemporaryDir settingsFolder;
    QString startFolder = programFolder;
    if (!options.settingsFile.isEmpty()) {
        const std::optional<LayoutSettings> settings = readSettingsFile(options.settingsFile);
        if (!settings) {
            progress.say(QString::fromUtf8(kStartupFailureText) + QLatin1Char(' ') +
                         options.settingsFile);
            return kSheetBadUsage;
        }
        startFolder = settingsFolder.path();
        if (!settingsFolder.isValid() ||
            !writeSettingsFile(QDir(startFolder).filePath(kSettingsFileName), *settings)) {
            progress.say(
                QStringLiteral("一時フォルダーに書けません / cannot write a temporary folder"));
            return kSheetNotWritten;
        }
    }
    Context ctx(ui, kSheetCommandScreen, startFolder, programFolder);
    composeProgram(ctx);
    ctx.forms().form1();
    if (ctx.ending()) return kSheetNotWritten;
    // A command has no undo and nothing to recover: no steps are kept.
    ctx.sheetListener = nullptr;

    SheetCommand command(options, ctx, progress);
    int status = kSheetDone;
    if (!options.sheetFile.isEmpty()) {
        status = command.renderSavedSheet();
    } else {
        const QString problem = command.chooseLooks();
        if (!problem.isEmpty()) {
            progress.say(problem);
            return kSheetBadUsage;
        }
        const auto pictures = command.findPictures();
        if (pictures.empty()) {
            progress.say(QStringLiteral("並べる写真がありません / no pictures to lay out"));
            return kSheetBadUsage;
        }
        progress.setPictures(int(pictures.size()));
        status = command.makeSheets(pictures);
    }
    // The thumbnails made on the way are in the cache before the program ends, for the next run.
    waitForThumbnails(ctx);
    return status;
}

}  // namespace kumi
