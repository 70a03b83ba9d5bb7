#pragma once

#include "printing/output.h"
#include "printing/renderer.h"
#include "sheet/snapshot.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kumi {

// The one way a sheet is saved for print, by "印刷用に保存..." and by `kumishashin sheet`: the
// checks before any work, with the true figures, and the write that leaves nothing half-made.

// How the sheets are saved: the kind of file, its resolution and the JPEG quality.
struct OutputSettings {
    OutputKind kind = OutputKind::Pdf;
    int dpi = 300;
    int quality = 90;
};

// Why `target` cannot be written at all: its folder missing or not writable, a folder in its
// place, a file that cannot be replaced. The message to show; empty when it can be written.
QString targetProblem(const QString& target);

// Why a canvas of `canvasTwips` cannot be saved as `settings`: a picture larger than JPEG and PNG
// hold (known before a layout: the canvas is as wide before as after). Empty when it can.
QString outputSizeProblem(QSizeF canvasTwips, const OutputSettings& settings);

// Why `sheet` cannot be saved as `settings` (a PDF on `paper`) into `folder`: a picture larger
// than JPEG and PNG hold, or an output that surely takes more bytes than the folder's disk has
// free. The message to show, with the true figures; empty when it can be saved. A save that
// only may not fit is not refused: one that fills the disk on the way fails there.
QString sheetProblem(const SheetSnapshot& sheet, const OutputSettings& settings,
                     const PaperChoice& paper, const QString& folder);

// The first of `targets` that is the same file as one of `inputs` (the same name, or a hard or
// symbolic link to it), with the input it would replace, as a message; empty when none is.
QString targetIsInput(const QStringList& targets, const QStringList& inputs);

// Numbered pictures are written whole under a hidden name beside their target,
// ".NAME.kumi-HOST-PID.part", and all take their names at the end. A run that was killed leaves
// them: this removes, in `folder`, those of a process of this machine that no longer runs, and
// nothing else. Returns how many were removed.
int removeStaleStagedPictures(const QString& folder);

// A sheet laid out and ready to be drawn, and the paper it goes on in a PDF.
struct SheetToDraw {
    SheetSnapshot sheet;
    SheetRenderer renderer;
    PaperChoice paper;
};

// What a save came to.
struct OutputOutcome {
    enum class Result { Written, Refused, Failed, Stopped };
    Result result = Result::Failed;
    // For Refused and Failed, the message to show.
    QString message;
    // The pictures drawn from the cells' bitmaps (their files gone or changed).
    QStringList fellBack;
    int sheetsWritten = 0;
};

// Writes a run of sheets: the pages of one PDF, or one picture each. Each sheet is checked
// (sheetProblem) just before it is drawn; nothing is left of a run that is refused, fails or is
// stopped, and a file it would have replaced is kept.
class SheetOutput {
public:
    // `targets`: the PDF's one file, or one file per sheet for JPEG and PNG. `shownName`: the
    // output as the user named it, for the messages about the whole run.
    SheetOutput(const OutputSettings& settings, QStringList targets, QString shownName = {});

    // Told before each picture of sheet `sheet` (0-based) is drawn; false stops the run.
    std::function<bool(int sheet, int done, int total, const QString& path)> progress;
    // Told when sheet `sheet` is drawn and written (a picture under its hidden name until the end).
    std::function<void(int sheet, const QString& target)> sheetWritten;

    // Draws and writes `count` sheets; `next(k)` lays sheet k out (nothing: it has no picture to
    // draw, and is left out). A run in which no sheet had a picture fails, with the same message
    // for every kind.
    OutputOutcome write(int count, const std::function<std::optional<SheetToDraw>(int k)>& next);

private:
    OutputOutcome writePdf(int count, const std::function<std::optional<SheetToDraw>(int)>& next);
    OutputOutcome writePictures(int count,
                                const std::function<std::optional<SheetToDraw>(int)>& next);
    RenderProgress progressOf(int sheet);
    OutputOutcome failure(const QString& target, const QString& drawing, const QString& file);

    OutputSettings settings_;
    QStringList targets_;
    QString shownName_;
    QStringList fellBack_;
    bool stopped_ = false;
};

}  // namespace kumi
