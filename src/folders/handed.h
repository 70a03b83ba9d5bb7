#pragma once

#include <QStringList>

class QWidget;

namespace kumi {

class Context;

// Pictures handed to the program, on its command line or dropped on its windows (full paths):
// the folder and file lists open the folder of the first one that exists (the folder itself when
// it is one) and select the files given there; a folder alone is opened with nothing selected.
// Whatever cannot be selected there (a file of another folder, another folder, a file that is
// not a picture by its name or by its header, or is gone) is named in one message.
void openHandedPictures(Context& ctx, const QStringList& paths);

// Files dropped on the main window or the sheet window do the same, with the main window brought
// to the front.
void wirePictureDrops(Context& ctx, QWidget& window);

}  // namespace kumi
