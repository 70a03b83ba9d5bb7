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

// `kumishashin sheet`: the sheet engine without a window. The options are read as the values
// the main window's menus and boxes stand for, the pictures placed by the layout's own decode
// queue and placing, and each sheet drawn by the print renderer, so the command's sheets are the
// window's.
#include "app/sheetcommand.h"

#include "app/commandprogress.h"
#include "app/sheetoptions.h"
#include "app/sheetplan.h"
#include "core/appstate.h"
#include "core/form1.h"
#include "core/settings.h"
#include "core/startup.h"
#include "folders/folders.h"
#include "keeping/reopen.h"
#include "keeping/sheetfile.h"
#include "pictures/pictures.h"
#include "pictures/thumbnails.h"
#include "platform/budgets.h"
#include "platform/controls/lists.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "printing/messages.h"
#include "printing/output.h"
#include "printing/renderer.h"
#include "printing/savedefaults.h"
#include "printing/sheetoutput.h"
#include "sheet/cellsize.h"
#include "sheet/engine.h"
#include "sheet/layout.h"
#include "sheet/outputpictures.h"
#include "sheet/patterns.h"
#include "sheet/snapshot.h"
#include "sheet/styling.h"
#include "sheet/title.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace kumi {

namespace {

// A picture to place: its folder and its name in the file list there.
struct Picture {
    QString folder;
    QString name;
};

// A folder as the file list holds it once opened.
QString listFolder(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

bool sameFolder(const QString& a, const QString& b)
{
    return listFolder(a) == listFolder(b);
}

// The names the file list shows in `folder`, in its order; none when it cannot be opened.
std::optional<QStringList> filesListed(const QString& folder)
{
    if (!readableFolder(folder)) return std::nullopt;
    return listedFiles(listFolder(folder), pictureFileSuffixes());
}

class SheetCommand {
public:
    SheetCommand(const SheetOptions& options, const QString& programFolder,
                 CommandProgress& progress)
        : o_(options), programFolder_(programFolder), progress_(progress)
    {
        const QSizeF screen = sheetScreen(display_);
        sheet_ = blankSheet(screen.width(), screen.height());
        state_.sw = sheet_.canvas.width();
    }

    // The looks the options ask for, as the menus and boxes would set them; a problem with them
    // is a usage error.
    QString chooseLooks(const LayoutSettings& settings);
    // The pictures of the paths in the order they are placed; files that the file list does not
    // show are named and skipped.
    std::vector<Picture> findPictures();
    int makeSheets(const std::vector<Picture>& pictures);
    int renderSavedSheet();
    // The thumbnails made on the way are in the cache before the program ends, for the next run.
    void waitForThumbnails() { thumbnails_.waitForDone(); }

    int skipped = 0;

private:
    // Lays sheet `k` (0-based) out from `batch` after clearing the sheet; the pictures placed.
    int layOut(int k, const std::vector<Picture>& batch);
    PaperChoice paperFor(const SheetSnapshot& sheet) const;
    // Makes the sheets of `plan`, `prepare` making sheet k (0-based, of the whole run) the sheet
    // drawn (false: it has nothing to draw), and writes them: the exit status. `inputs`: the
    // files the sheets are made from, which no output may replace.
    int writeSheets(const SheetPlan& plan, const QStringList& inputs,
                    const std::function<bool(int)>& prepare);

    const SheetOptions& o_;
    const QString programFolder_;
    CommandProgress& progress_;
    const Display display_ = kSheetCommandScreen;
    SheetSnapshot sheet_;  // the sheet being made
    AppState state_;       // the caption mode, width rule, canvas width and layout settings
    CellRule rule_;
    QString heightText_ = kCellHeightAtStart;
    QString patternFile_;  // the pattern tiled after each layout; empty: none
    OutputPictures* ready_ = nullptr;
    ThumbnailWriter thumbnails_;
};

QString SheetCommand::chooseLooks(const LayoutSettings& settings)
{
    applySettings(state_, settings);
    if (o_.captionMode) state_.labelno = int16_t(*o_.captionMode);
    if (o_.widthRule) state_.kankaku = int16_t(*o_.widthRule);
    if (o_.canvasWidth) {
        sheet_.canvas.setWidth(
            std::max(0.0, canvasWidthFor(*o_.canvasWidth, sheetScreen(display_).width())));
        state_.sw = sheet_.canvas.width();
    }
    // "横" and "縦" as a row of the "サイズ" menu or typing sets them: the same texts.
    const QString widthText = o_.cellWidth.isEmpty() ? kCellWidthAtStart : o_.cellWidth;
    if (!o_.cellWidth.isEmpty()) heightText_ = o_.cellHeight;
    const QString cellProblem =
        CellBoxes(display_).problem(widthText, heightText_, state_.kankaku == 1);
    if (!cellProblem.isEmpty()) return cellProblem;
    rule_.width = *typedLength(widthText);
    rule_.height = *typedLength(heightText_);
    rule_.kankaku = state_.kankaku;

    sheet_.patternText = QStringLiteral("模様無");
    if (o_.pattern && *o_.pattern > 0) {
        // The items of "背景" as the main window lists them.
        sheet_.patternText =
            *o_.pattern == 1 ? QStringLiteral("模様1 ") : QStringLiteral("模様%1").arg(*o_.pattern);
        QString file = patternFileFor(sheet_.patternText);
        if (!fileExists(QDir(programFolder_).filePath(file))) file = QStringLiteral("m1.jpg");
        if (loadPicture(QDir(programFolder_).filePath(file)).ok()) patternFile_ = file;
    }
    if (o_.background) {
        sheet_.canvasColour = *o_.background;
        sheet_.windowColour = *o_.background;
    }
    if (o_.title) {
        // The title dialog filled in and closed with its ＯＫ, then "有り".
        const QString size = o_.titleSize.isEmpty() ? kTitleSizeAtStart : o_.titleSize;
        const std::optional<double> points = titlePointSize(size);
        if (!points) return QStringLiteral("--title-size「%1」: %2").arg(size, kNoSuchFontText);
        const QString face = o_.titleFace.isEmpty() ? kTitleFaceAtStart : o_.titleFace;
        if (!faceInstalled(face))
            return QStringLiteral("--title-font「%1」: %2").arg(face, kNoSuchFontText);
        setTitleText(sheet_, *o_.title);
        restyleTitle(sheet_, [&](LabelSnapshot& l) {
            l.pointSize = *points;
            l.face = face;
        });
    }
    sheet_.title.visible = o_.title.has_value();
    sheet_.labelno = state_.labelno;
    sheet_.kankaku = state_.kankaku;
    sheet_.sw = state_.sw;
    sheet_.marks.captionMode = state_.labelno;
    sheet_.marks.title = o_.title ? 1 : 0;
    sheet_.marks.canvasWidth = o_.canvasWidth.value_or(0);
    sheet_.marks.spacing = state_.kankaku;
    return {};
}

std::vector<Picture> SheetCommand::findPictures()
{
    std::vector<Picture> pictures;
    // Files of one folder given one after another are placed together, in the file list's order,
    // as the window places a selection.
    QString runFolder;
    size_t runStart = 0;
    QHash<QString, int> listed;  // the names of the folder of the run, by their place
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
            runStart = pictures.size();
            const std::optional<QStringList> names = filesListed(path);
            if (!names) {
                progress_.say(QStringLiteral("フォルダーを開けません / cannot open the folder: %1")
                                  .arg(path));
                ++skipped;
                continue;
            }
            for (const QString& name : *names) pictures.push_back({path, name});
            continue;
        }
        const QString folder = info.absolutePath();
        if (runFolder.isEmpty() || !sameFolder(folder, runFolder)) {
            sortRun();
            runFolder = folder;
            runStart = pictures.size();
            listed.clear();
            const QStringList names = filesListed(folder).value_or(QStringList());
            for (int i = 0; i < names.size(); ++i) listed.insert(names[i], i);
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
    // "全消去" between sheets; the title shown again when there is one.
    if (sheet_.maxid > 0) clearCells(sheet_);
    const LayoutOptions options =
        layoutOptions(state_, rule_, sheetScreen(display_).height(), !o_.title.has_value());
    std::vector<CellJob> jobs;
    jobs.reserve(batch.size());
    for (const Picture& picture : batch)
        jobs.push_back({joinPath(folderText(listFolder(picture.folder)), picture.name), rule_});
    QStringList unread, outOfRange;
    RunThumbnails thumbnails(thumbnails_);
    QElapsedTimer sinceTold;
    sinceTold.start();
    {
        CellDecodeQueue queue(jobs, display_, ready_);
        for (size_t i = 0; i < batch.size() && sheet_.maxid < AppState::kMaxCells; ++i) {
            DecodedCell decoded = queue.take();
            thumbnails.add(std::move(decoded.thumbnail));
            const QString& name = batch[i].name;
            if (decoded.cellOutOfRange) {
                outOfRange << outOfRangeLine(display_, name, decoded);
                continue;
            }
            if (!decoded.error.isEmpty()) {
                unread << skippedFileLine(name, decoded.reason);
                continue;
            }
            placePicture(
                sheet_, options,
                decodedPicture(jobs[i].path, name, decoded, rule_, display_, options.labelno));
            if (sinceTold.elapsed() >= 100) {
                progress_.layingOut(k + 1, sheet_.maxid);
                sinceTold.restart();
            }
        }
    }
    thumbnails.finish();
    if (!outOfRange.isEmpty()) progress_.say(outOfRangeMessage(heightText_, outOfRange));
    if (!unread.isEmpty()) progress_.say(skippedFilesMessage(unread));
    if (!patternFile_.isEmpty()) sheet_.patternFile = patternFile_;
    // The command draws the album title only when --title gives it.
    sheet_.title.visible = o_.title.has_value();
    const int placed = sheet_.maxid;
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
        ready_ = &*ready;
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
    ready_ = nullptr;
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
        // The cells stand empty until their pictures are decoded, each at its cell's size.
        SheetSnapshot saved = std::move(*read.sheet);
        for (CellSnapshot& c : saved.cells) c.bitmap = QImage();
        sheet_ = restoredSheet(saved, sheet_);
        std::vector<CellJob> jobs;
        for (const CellSnapshot& c : sheet_.cells)
            if (!c.removed) jobs.push_back({c.path, reopenedCellRule(c)});
        QStringList missing, replaced;
        bool any = false;
        {
            CellDecodeQueue queue(std::move(jobs), display_);
            for (CellSnapshot& c : sheet_.cells) {
                if (c.removed) continue;
                any = true;
                // A picture missing or unreadable keeps an empty cell, as in the window.
                if (!fillReopenedCell(c, queue.take(), display_, missing, replaced) ||
                    c.bitmap.isNull())
                    ++skipped;
            }
        }
        if (const QString message = reopenedMessage(missing, replaced); !message.isEmpty())
            progress_.say(message);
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
        const QString problem = outputSizeProblem(sheet_.canvas.size(), settings);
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
        SheetSnapshot sheet = sheet_;
        // The fonts are measured as the sheet window's are, on the screen's dots per inch.
        SheetRenderer renderer = rendererForSheet(
            sheet, programFolder_, QGuiApplication::primaryScreen()->logicalDotsPerInchY(), ready_);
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
    useJapaneseFaces();

    // The settings are read from the file given, or from the program's folder where the window
    // keeps its own.
    const QString settingsFile = options.settingsFile.isEmpty()
                                     ? QDir(programFolder).filePath(kSettingsFileName)
                                     : options.settingsFile;
    const std::optional<LayoutSettings> settings = readSettingsFile(settingsFile);
    if (!settings) {
        if (options.settingsFile.isEmpty()) {
            progress.say(QString::fromUtf8(kStartupFailureText));
            return kSheetNotWritten;
        }
        progress.say(QString::fromUtf8(kStartupFailureText) + QLatin1Char(' ') +
                     options.settingsFile);
        return kSheetBadUsage;
    }

    SheetCommand command(options, programFolder, progress);
    int status = kSheetDone;
    if (!options.sheetFile.isEmpty()) {
        status = command.renderSavedSheet();
    } else {
        const QString problem = command.chooseLooks(*settings);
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
    command.waitForThumbnails();
    return status;
}

}  // namespace kumi
