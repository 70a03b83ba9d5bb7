#pragma once

#include <QPageLayout>
#include <QSizeF>
#include <QString>

namespace kumi {

class Context;
struct SheetSnapshot;

// The name the printed sheet goes by: the album title when the sheet shows one, else the
// program's name. It is the PDF's Title and the default file's name.
QString sheetDocumentName(const SheetSnapshot& sheet);

// `name` made fit to be a file name: no folder separators or control characters, no characters
// other desktops refuse in names, not starting with a dot, and short enough for any file system.
QString fileNameFrom(const QString& name);

// The folder a printed sheet is saved into unless the user says otherwise: the folder of the
// sheet's pictures, else the picture folder open in the main window, else the desktop's
// picture folder (XDG's PICTURES, ~/Pictures), else home. Never the program's own folder.
QString defaultPrintFolder(Context& ctx, const SheetSnapshot& sheet);

// The whole default path: that folder, the sheet's name, `suffix` (".pdf").
QString defaultPrintPath(Context& ctx, const SheetSnapshot& sheet, const QString& suffix);

// Paper turned the way the sheet is: landscape for a sheet wider than it is high.
QPageLayout::Orientation orientationFor(QSizeF sheet);

}  // namespace kumi
