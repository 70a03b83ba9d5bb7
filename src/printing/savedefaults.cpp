/*
 * Works out the defaults offered when a sheet is saved for print. The document name comes from the
 * title, and the file name is cleaned from it. The folder is found by falling through the
 * pictures' folder, the main window's listed folder, the desktop picture folder and home. The
 * paper orientation follows the sheet's shape. defaultPrintPath joins the chosen folder, the
 * cleaned name and the suffix.
 */
#include "printing/savedefaults.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "platform/files.h"
#include "sheet/snapshot.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kumi {

namespace {

// Characters of a name in UTF-8 take up to four bytes; file systems allow 255 bytes.
constexpr qsizetype kMaxNameCharacters = 60;

bool isProgramFolder(const Context& ctx, const QString& folder)
{
    // Folders are compared as cleaned text, so "/a/b/" and "/a/./b" count as the same folder here.
    const QString clean = QDir::cleanPath(folder);
    return clean == QDir::cleanPath(ctx.programFolder) ||
           clean == QDir::cleanPath(ctx.startFolder) || clean == QDir::cleanPath(currentFolder());
}

}  // namespace

QString sheetDocumentName(const SheetSnapshot& sheet)
{
    const QString title = sheet.title.text.simplified();
    if (sheet.title.visible && !title.isEmpty()) return title;
    return QStringLiteral("組写真");
}

QString fileNameFrom(const QString& name)
{
    QString out;
    // Example: " ..a/b:c " becomes " ..a_b_c ", then "..a_b_c", then "a_b_c". Trimming after the
    // cut removes a space the cut may leave at the end.
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || QStringView(u"/\\:*?\"<>|").contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    out = out.simplified();
    while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
    out.truncate(kMaxNameCharacters);
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("組写真") : out;
}

QString defaultPrintFolder(Context& ctx, const SheetSnapshot& sheet)
{
    // Only the first kept cell with a file decides. If its folder is missing or is the program's,
    // the loop stops and the listed folder is tried next.
    for (const CellSnapshot& cell : sheet.cells) {
        if (cell.removed || cell.path.isEmpty()) continue;
        const QString folder = QFileInfo(cell.path).absolutePath();
        if (folderExists(folder) && !isProgramFolder(ctx, folder)) return folder;
        break;
    }
    const QString listed = ctx.forms().form1()->File1->path();
    if (folderExists(listed) && !isProgramFolder(ctx, listed)) return listed;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folderExists(pictures)) return pictures;
    return QDir::homePath();
}

QString defaultPrintPath(Context& ctx, const SheetSnapshot& sheet, const QString& suffix)
{
    return joinPath(defaultPrintFolder(ctx, sheet),
                    fileNameFrom(sheetDocumentName(sheet)) + suffix);
}

QPageLayout::Orientation orientationFor(QSizeF sheet)
{
    return sheet.width() > sheet.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

}  // namespace kumi
