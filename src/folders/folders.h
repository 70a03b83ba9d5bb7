#pragma once

#include <QString>

namespace kumi {

class Context;
class Form1;

// Connects the main window's drive list, folder list and "フォルダー呼出", and takes files
// dropped on the window.
void wireFolderCommands(Context& ctx, Form1& form);

// Drive1 changed: the folder list moves to the chosen volume's root; a volume that cannot be
// read leaves the lists as they were.
void onDriveChanged(Context& ctx);
// Dir1 changed: the file list follows it, and fname and Label4 show its folder.
void onFolderChanged(Context& ctx);
// "フォルダー呼出": the folder chooser for pictures, then both lists on the chosen folder.
void onFolderButton(Context& ctx);

// Asks for the picture folder (folderChooserMode 1) or the save folder (mode 2).
void chooseFolder(Context& ctx);
// The folder-only chooser with the title (a default when empty); the chosen folder's full path,
// or empty text when the user cancels.
QString browseForFolder(Context& ctx, const QString& title = {});

// The installed program's lists start in the picture folder used last, kept in `keptFile`
// between runs (else the desktop's Pictures folder, else the home folder), never in the
// program's own folder of settings and patterns; every folder the lists open from then on is
// kept there for the next start.
void startInPictureFolder(Context& ctx, const QString& keptFile);

// The file that keeps the picture folder used last, in the user's own program folder.
inline constexpr char kKeptPictureFolderFile[] = "last-picture-folder.txt";

// A list's folder as fname holds it: without a trailing separator, except at the root.
QString folderText(const QString& path);

}  // namespace kumi
