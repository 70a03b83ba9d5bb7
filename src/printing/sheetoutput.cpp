/*
 * Checks a save for print before any drawing, then writes it so that a run that does not finish
 * leaves no partial output. The free functions refuse a target whose folder cannot be used, a
 * picture too large, an output that cannot fit on the disk, or a target that is one of the input
 * files; removeStaleStagedPictures clears hidden files left by killed runs. SheetOutput::write
 * resets its stop flag and fall-back list. It then either draws every sheet into one PDF inside a
 * single atomic write, or writes each picture on its own and, for several, renames the hidden
 * files only after all succeeded. progressOf ties the caller's progress callback to stopped_,
 * which decides whether an unfinished run counts as stopped or failed.
 */
#include "printing/sheetoutput.h"

#include "platform/files.h"
#include "platform/reasons.h"
#include "printing/estimate.h"
#include "printing/messages.h"
#include "printing/savedefaults.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QSysInfo>
#include <cerrno>
#include <csignal>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace kumi {

using namespace printtext;

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The file a path names, links followed: its device and inode, or nothing when it is not there.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const QString& path)
{
    // stat follows symbolic links, and device plus inode name the file itself. So a hard or
    // symbolic link to an input compares equal to that input.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

// The host in a staged picture's name: the machine's name, which has no '/' and, as staged
// names are read back, no need of more than letters, digits, dots and dashes.
QString stagingHost()
{
    QString host = QSysInfo::machineHostName();
    // Every character outside letters, digits, dot and dash becomes '_', so the host cannot break
    // the pattern removeStaleStagedPictures reads the name back with.
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")), QStringLiteral("_"));
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

QString stagedName(const QString& target)
{
    // Example: target "/p/a.jpg" on host "box" in process 4242 is staged as
    // "/p/.a.jpg.kumi-box-4242.part". The file is hidden and sits in the target's own folder, so
    // the final rename stays on one file system.
    const QFileInfo info(target);
    return info.dir().filePath(
        QStringLiteral(".%1.kumi-%2-%3.part").arg(info.fileName(), stagingHost()).arg(::getpid()));
}

bool processRuns(qint64 pid)
{
    // Zero or a negative number would make kill signal a process group, and values beyond pid_t
    // would be cut short, so these count as not running.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    // Signal 0 only probes. Success, or EPERM (the process exists but belongs to another user),
    // both mean it still runs.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

QString targetProblem(const QString& target)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    // A missing folder and a target that is itself a folder give the same message.
    if (!folderExists(folder) || info.isDir()) return kBadFolder;
    if (!QFileInfo(folder).isWritable()) return failed(shown(folder), kFolderNotWritable);
    // A link is replaced, never written through, so only a file of its own needs to be writable.
    if (info.exists() && !info.isSymLink() && !info.isWritable())
        return failed(shown(target), kCannotReplace);
    return {};
}

QString outputSizeProblem(QSizeF canvasTwips, const OutputSettings& settings)
{
    // 1440 twips make an inch, so dpi / 1440 is device pixels per twip: a canvas 14400 twips wide
    // at 300 dpi is 3000 pixels. PDF output is exempt from the side limit.
    const QSize pixels = SheetRenderer::outputSize(canvasTwips, settings.dpi / 1440.0);
    if (settings.kind != OutputKind::Pdf &&
        (pixels.width() > kMaxOutputSide || pixels.height() > kMaxOutputSide))
        return tooLarge(pixels.width(), pixels.height(), kMaxOutputSide);
    return {};
}

QString sheetProblem(const SheetSnapshot& sheet, const OutputSettings& settings,
                     const PaperChoice& paper, const QString& folder)
{
    // The size check comes first, as it needs no estimate.
    if (QString problem = outputSizeProblem(sheet.canvas.size(), settings); !problem.isEmpty())
        return problem;
    const OutputEstimate estimate =
        estimateSheetOutput(sheet, settings.kind, settings.dpi, settings.quality, paper);
    const QStorageInfo storage(folder);
    // A save is refused only when even the least estimate exceeds the free space; a disk that
    // cannot be read, or a negative free count, refuses nothing. The message reports the larger of
    // the expected and least figures.
    if (storage.isValid() && storage.bytesAvailable() >= 0 &&
        estimate.least > storage.bytesAvailable())
        return noRoom(std::max(estimate.expected, estimate.least), storage.bytesAvailable());
    return {};
}

QString targetIsInput(const QStringList& targets, const QStringList& inputs)
{
    std::vector<std::pair<std::pair<dev_t, ino_t>, QString>> inputFiles;
    // Inputs that do not exist cannot be replaced and are left out.
    for (const QString& input : inputs)
        if (const auto id = fileIdentity(input)) inputFiles.emplace_back(*id, input);
    for (const QString& target : targets) {
        const auto id = fileIdentity(target);
        // A target not yet there is a new file and cannot be an input.
        if (!id) continue;
        for (const auto& [inputId, input] : inputFiles)
            if (inputId == *id) return isInput(shown(target), shown(input));
    }
    return {};
}

int removeStaleStagedPictures(const QString& folder)
{
    // Matches the names stagedName makes, optionally followed by a dot and six letters or digits.
    // The host capture may hold dashes, because the pid is taken from the last group of digits.
    static const QRegularExpression staged(
        QStringLiteral("^\\..+\\.kumi-(.+)-([0-9]{1,10})\\.part(\\.[A-Za-z0-9]{6})?$"));
    const QString host = stagingHost();
    int removed = 0;
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = staged.match(entry.fileName());
        // Files of other hosts are kept, as their process numbers mean nothing on this machine.
        // Links and anything that is not a plain file are never removed.
        if (!m.hasMatch() || m.captured(1) != host || entry.isSymLink() || !entry.isFile())
            continue;
        // A staged file whose process still runs may belong to a save in progress.
        if (processRuns(m.captured(2).toLongLong())) continue;
        // Only files that were actually removed are counted.
        if (QFile::remove(entry.absoluteFilePath())) ++removed;
    }
    return removed;
}

SheetOutput::SheetOutput(const OutputSettings& settings, QStringList targets, QString shownName)
    : settings_(settings), targets_(std::move(targets)), shownName_(std::move(shownName))
{
    // Without a shown name, messages about the whole run name the first target.
    if (shownName_.isEmpty() && !targets_.isEmpty()) shownName_ = targets_.front();
}

RenderProgress SheetOutput::progressOf(int sheet)
{
    return [this, sheet](int done, int total, const QString& path) {
        // No callback means carry on. A false answer is remembered in stopped_, so the outcome is
        // reported as Stopped rather than Failed.
        if (!progress || progress(sheet, done, total, path)) return true;
        stopped_ = true;
        return false;
    };
}

OutputOutcome SheetOutput::failure(const QString& target, const QString& drawing,
                                   const QString& file)
{
    OutputOutcome out;
    out.fellBack = fellBack_;
    // A stop wins over any error it caused, and a stopped run gets no message.
    if (stopped_) {
        out.result = OutputOutcome::Result::Stopped;
        return out;
    }
    out.result = OutputOutcome::Result::Failed;
    // The drawing's own reason when it has one (an encoder's failed write names the system's
    // reason), else the file's; a system reason in Japanese either way.
    out.message = failed(shown(target), shownReason(drawing.isEmpty() ? file : drawing));
    return out;
}

OutputOutcome SheetOutput::write(int count,
                                 const std::function<std::optional<SheetToDraw>(int)>& next)
{
    // Each run starts with a clear stop flag and fall-back list, since one SheetOutput can call
    // write more than once.
    stopped_ = false;
    fellBack_.clear();
    return settings_.kind == OutputKind::Pdf ? writePdf(count, next) : writePictures(count, next);
}

OutputOutcome SheetOutput::writePdf(int count,
                                    const std::function<std::optional<SheetToDraw>(int)>& next)
{
    const QString target = targets_.value(0);
    const QString folder = QFileInfo(target).absolutePath();
    QString refusal, drawError, fileError;
    int written = 0;
    const bool done = writeFileAtomically(
        target,
        [&](QIODevice& device) {
            // The PDF is opened only at the first sheet that has pictures, and takes its title
            // from that sheet.
            std::optional<SheetPdf> pdf;
            for (int k = 0; k < count; ++k) {
                std::optional<SheetToDraw> s = next(k);
                if (!s) continue;
                refusal = sheetProblem(s->sheet, settings_, s->paper, folder);
                // Returning false from the writer abandons the whole file, earlier pages included.
                // The refusal is kept so that the outcome below reports Refused.
                if (!refusal.isEmpty()) return false;
                if (!pdf) pdf.emplace(device, settings_.dpi, sheetDocumentName(s->sheet));
                const bool added = pdf->add(s->renderer, s->paper, progressOf(k), &drawError);
                fellBack_ << s->renderer.fellBack();
                if (!added) return false;
                ++written;
                if (sheetWritten) sheetWritten(k, target);
            }
            // With no sheet drawn, pdf stays empty and the write is abandoned; the written == 0
            // check below turns that into the nothing-placed message.
            return pdf && pdf->finish();
        },
        &fileError);
    fellBack_.removeDuplicates();
    OutputOutcome out;
    out.fellBack = fellBack_;
    // The order matters: a refusal first, then a run with nothing placed unless it was stopped,
    // then a stop or a failure.
    if (!refusal.isEmpty()) {
        out.result = OutputOutcome::Result::Refused;
        out.message = refusal;
        return out;
    }
    // result keeps its default, Failed.
    if (written == 0 && !stopped_) {
        out.message = failed(shown(shownName_), kNothingPlaced);
        return out;
    }
    if (!done) return failure(target, drawError, fileError);
    out.result = OutputOutcome::Result::Written;
    out.sheetsWritten = written;
    return out;
}

OutputOutcome SheetOutput::writePictures(int count,
                                         const std::function<std::optional<SheetToDraw>(int)>& next)
{
    // One picture is written whole under a temporary name by itself; several are each written
    // whole under a hidden name and take their names together at the end, so a run that fails
    // on the way leaves none of them.
    const bool staging = count > 1;
    std::vector<std::pair<QString, QString>> staged;  // the hidden file, its name
    auto dropStaged = [&] {
        for (const auto& [stage, target] : staged) QFile::remove(stage);
    };
    OutputOutcome out;
    for (int k = 0; k < count; ++k) {
        std::optional<SheetToDraw> s = next(k);
        if (!s) continue;
        // Targets are taken by sheet number, so a sheet that is left out leaves its target
        // unwritten.
        const QString target = targets_.value(k);
        const QString refusal =
            sheetProblem(s->sheet, settings_, s->paper, QFileInfo(target).absolutePath());
        // A later sheet's refusal also removes the pictures that earlier sheets already staged.
        if (!refusal.isEmpty()) {
            dropStaged();
            out.result = OutputOutcome::Result::Refused;
            out.message = refusal;
            out.fellBack = fellBack_;
            return out;
        }
        // Staging depends on count, not on how many sheets turn out to have pictures.
        const QString file = staging ? stagedName(target) : target;
        QString drawError, fileError;
        const bool done = writeFileAtomically(
            file,
            [&](QIODevice& device) {
                return writeSheetPicture(device, s->renderer, settings_.kind, settings_.dpi,
                                         settings_.quality, progressOf(k), &drawError);
            },
            &fileError);
        for (const QString& p : s->renderer.fellBack())
            if (!fellBack_.contains(p)) fellBack_ << p;
        if (!done) {
            dropStaged();
            return failure(target, drawError, fileError);
        }
        staged.emplace_back(file, target);
        if (sheetWritten) sheetWritten(k, target);
    }
    out.fellBack = fellBack_;
    if (staged.empty()) {
        out.message = failed(shown(shownName_), kNothingPlaced);
        return out;
    }
    for (const auto& [stage, target] : staged) {
        // Without staging, the one picture is already under its own name and needs no rename.
        if (stage == target) continue;
        if (::rename(QFile::encodeName(stage).constData(), QFile::encodeName(target).constData()) !=
            0) {
            // errno is read before dropStaged, because its removals could change it.
            const QString reason = systemReason(errno);
            dropStaged();
            return failure(target, reason, {});
        }
    }
    out.result = OutputOutcome::Result::Written;
    out.sheetsWritten = int(staged.size());
    return out;
}

}  // namespace kumi
