/*
 * Keeps the recent sheet files (newest first, at most kMaxFiles) and the last clean end's sheet as
 * files in one data folder: setFolder loads the path list, add reorders it and rewrites it whole,
 * and each change emits changed().
 */
#include "keeping/history.h"

#include "platform/files.h"
#include "platform/reading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kumi {

namespace {
const QString kListFile = QStringLiteral("recent-sheets.txt");
const QString kLastSheetFile = QStringLiteral("last-sheet.kumi");
}  // namespace

void SheetHistory::setFolder(const QString& folder)
{
    folder_ = folder;
    files_.clear();
    if (!folder_.isEmpty()) {
        const FileBytes list = readRegularFile(QDir(folder_).filePath(kListFile), kMaxListBytes);
        if (list.ok()) {
            const QStringList lines = QString::fromUtf8(list.bytes).split(QLatin1Char('\n'));
            for (const QString& line : lines) {
                const QString path = line.trimmed();
                // Blank, relative and repeated lines, and any beyond kMaxFiles, are skipped; lines
                // A, B, A load as [A, B].
                if (!path.isEmpty() && QDir::isAbsolutePath(path) && !files_.contains(path) &&
                    files_.size() < kMaxFiles)
                    files_ << path;
            }
        }
    }
    // Emitted even when no list could be read, so listeners show the empty one.
    emit changed();
}

void SheetHistory::add(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removing first keeps each path once: adding B to [A, B, C] gives [B, A, C].
    files_.removeAll(absolute);
    files_.prepend(absolute);
    while (files_.size() > kMaxFiles) files_.removeLast();
    write();
    emit changed();
}

QString SheetHistory::lastSheetPath() const
{
    return folder_.isEmpty() ? QString() : QDir(folder_).filePath(kLastSheetFile);
}

bool SheetHistory::hasLastSheet() const
{
    return !folder_.isEmpty() && QFileInfo(lastSheetPath()).isFile();
}

void SheetHistory::keepLastSheet(const QByteArray& bytes)
{
    if (folder_.isEmpty()) return;
    // A failed write leaves the sheet kept before.
    writeFileAtomically(lastSheetPath(), bytes);
    emit changed();
}

void SheetHistory::write()
{
    // The trailing newline leaves an empty last line, which setFolder skips.
    if (folder_.isEmpty()) return;
    // The list is a convenience: a failed write only loses it for the next run.
    writeFileAtomically(QDir(folder_).filePath(kListFile),
                        (files_.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

}  // namespace kumi
