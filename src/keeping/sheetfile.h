#pragma once

#include "sheet/snapshot.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kumi {

// Album sheet files (.kumi): the sheet as UTF-8 JSON with a format name and version. Each picture
// is named by its absolute path and, when it lies in the sheet file's folder or below, by its
// path relative to that folder, so a folder moved together with its sheet file still opens.
inline constexpr int kSheetFileVersion = 1;
inline const QString kSheetFileSuffix = QStringLiteral("kumi");
// A sheet of 100 cells with long captions stays far below this; anything larger is not ours.
inline constexpr qint64 kMaxSheetFileBytes = qint64(4) << 20;

// The sheet as a file's bytes; `sheetFilePath` is where it will be written (for the relative
// paths; empty: none).
QByteArray sheetToJson(const SheetSnapshot& sheet, const QString& sheetFilePath = {});

struct SheetFileRead {
    std::optional<SheetSnapshot> sheet;  // without bitmaps; each cell's path as found on disk
    QString problem;                     // why the bytes are not a sheet we can open
};

// Reads a sheet from a file's bytes. Each cell's path is the relative one when that file exists,
// otherwise the absolute one. Anything out of reason (a newer version, more than 100 cells,
// negative sizes, absurd positions, ".." in a path) is refused with the reason.
SheetFileRead sheetFromJson(const QByteArray& bytes, const QString& sheetFilePath = {});

// Reads the file at `path` (refusing files too large to be a sheet).
SheetFileRead readSheetFile(const QString& path);

}  // namespace kumi
