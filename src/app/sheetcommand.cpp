// `kumishashin sheet`: the program put together as for the window, driven through the same
// menus, boxes and buttons a person uses ("見出し", "サイズ", the file list, "一覧表示決定",
// "全消去"), its sheet taken as a snapshot and drawn by the print renderer, so the command's
// sheets are the window's.
#include "app/sheetcommand.h"

#include "app/commandprogress.h"
#include "app/composition.h"
#include "app/sheetoptions.h"
#include "app/sheetplan.h"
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
#include "platform/ui.h"
#include "printing/messages.h"
#include "printing/output.h"
#include "printing/renderer.h"
#include "printing/savedefaults.h"
#include "printing/sheetoutput.h"
#include "sheet/background.h"
#include "sheet/cellsize.h"
#include "sheet/form6.h"
#include "sheet/layout.h"
#include "sheet/outputpictures.h"
#include "sheet/sheetrun.h"
#include "sheet/snapshot.h"
#include "sheet/title.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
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
    PaperChoice paperFor(const SheetSnapshot& sheet) const;
    // Makes the sheets of `plan`, `prepare` putting sheet k (0-based, of the whole run) on the
    // sheet window (false: it has nothing to draw), and writes them: the exit status. `inputs`:
    // the files the sheets are made from, which no output may replace.
    int writeSheets(const SheetPlan& plan, const QStringList& inputs,
                    const std::function<bool(int)>& prepare);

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
    // The window shows the album title after a layout while "無し" is chosen; the command draws
    // one only when --title gives it.
    if (!o_.title) f1_->al11->item(0)->trigger();
    const int placed = s.maxid;
    skipped += int(batch.size()) - placed;
    progress_.laidOut(k + 1, placed, int(batch.size()));
    return placed;
}

PaperChoice SheetCommand::paperFor(const SheetSnapshot& sheet) const
{
    PaperChoice paper = o_.paper;
    // The paper is turned the way the sheet is, as the print dialog starts.
    if (!o_.orientationGiven) paper.orientation = orientationFor(sheet.canvas.size());
    return paper;
}

int SheetCommand::makeSheets(const std::vector<Picture>& pictures)
{
    const SheetPlanRead read = planSheets(o_, qsizetype(pictures.size()));
    if (!read.problem.isEmpty()) {
        progress_.say(read.problem);
        return kSheetBadUsage;
    }
    const SheetPlan& plan = read.plan;
    QStringList inputs;
    for (const Picture& picture : pictures) inputs << QDir(picture.folder).filePath(picture.name);
    if (!o_.settingsFile.isEmpty()) inputs << o_.settingsFile;
    progress_.setPictures(int(plan.end(plan.first + plan.count - 1, qsizetype(pictures.size())) -
                              plan.begin(plan.first)));
    // A picture is written at the resolution asked for, known before the layout: the layout
    // decodes each photo once at the size the picture draws it, instead of once for its cell and
    // again for the picture. A PDF's scale follows the sheet's size on the paper, known after.
    std::optional<OutputPictures> ready;
    if (o_.kind != OutputKind::Pdf) {
        ready.emplace(o_.dpi / 1440.0, memoryBudgets().printPictures);
        ctx_.services.sheet->outputPictures = &*ready;
    }
    const int status = writeSheets(plan, inputs, [&](int k) {
        if (ready) ready->clear();  // what the previous sheet did not draw
        const auto first = pictures.begin() + plan.begin(k);
        const auto end = pictures.begin() + plan.end(k, qsizetype(pictures.size()));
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
    QStringList inputs{o_.sheetFile};
    for (const CellSnapshot& cell : read.sheet->cells)
        if (!cell.removed && !cell.path.isEmpty()) inputs << cell.path;
    return writeSheets(planSheets(o_, 1).plan, inputs, [&](int) {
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

int SheetCommand::writeSheets(const SheetPlan& plan, const QStringList& inputs,
                              const std::function<bool(int)>& prepare)
{
    progress_.setSheets(plan.total);
    // Refused before any picture is laid out: an output that would replace a picture it is made
    // from (a usage error, --force or not), one that cannot be written, one there already.
    if (const QString same = targetIsInput(plan.targets, inputs); !same.isEmpty()) {
        progress_.say(same);
        return kSheetBadUsage;
    }
    for (const QString& target : plan.targets) {
        if (const QString problem = targetProblem(target); !problem.isEmpty()) {
            progress_.say(problem == printtext::kBadFolder
                              ? problem + QLatin1Char(' ') + QDir::toNativeSeparators(target)
                              : problem);
            return kSheetNotWritten;
        }
        if (QFileInfo(target).exists() && !o_.force) {
            progress_.say(QStringLiteral("%1 はすでにあります。置き換えるには --force / "
                                         "exists; --force replaces it")
                              .arg(QDir::toNativeSeparators(target)));
            return kSheetNotWritten;
        }
    }
    const OutputSettings settings{o_.kind, o_.dpi, o_.quality};
    if (o_.sheetFile.isEmpty()) {
        // The canvas is as wide before a layout as after it: a picture too wide is refused
        // before any picture is laid out.
        const QString problem = outputSizeProblem(takeSnapshot(ctx_).canvas.size(), settings);
        if (!problem.isEmpty()) {
            progress_.say(problem);
            return kSheetNotWritten;
        }
    }
    // What a run killed before here left behind is of no use to anyone.
    removeStaleStagedPictures(QFileInfo(o_.output).absolutePath());

    SheetOutput output(settings, plan.targets, o_.output);
    output.progress = [&](int k, int done, int, const QString& path) {
        progress_.drawing(plan.first + k + 1, done, path);
        return true;
    };
    output.sheetWritten = [&](int k, const QString& target) {
        progress_.written(plan.first + k + 1, target);
    };
    const OutputOutcome outcome = output.write(plan.count, [&](int k) {
        std::optional<SheetToDraw> s;
        if (!prepare(plan.first + k)) return s;
        SheetSnapshot sheet = takeSnapshot(ctx_);
        SheetRenderer renderer = rendererForSheet(ctx_, sheet);
        const PaperChoice paper = paperFor(sheet);
        s.emplace(SheetToDraw{std::move(sheet), std::move(renderer), paper});
        return s;
    });
    if (!outcome.fellBack.isEmpty()) progress_.say(printtext::fellBack(outcome.fellBack));
    if (outcome.result != OutputOutcome::Result::Written) {
        progress_.say(outcome.message);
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
        status = command.makeSheets(pictures);
    }
    // The thumbnails made on the way are in the cache before the program ends, for the next run.
    waitForThumbnails(ctx);
    return status;
}

}  // namespace kumi
