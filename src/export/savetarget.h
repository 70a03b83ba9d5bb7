#pragma once

#include <QString>
#include <optional>

namespace kumi {

class Context;

// Which save asks for a file: it decides the names tested against the folder's files, the
// overwrite question and the window brought to the front afterwards.
enum class SaveKind {
    SheetBmp,   // the album sheet as BMP: name.bmp is tested
    SheetJpeg,  // the album sheet as JPEG: name.bmp and name.jpg are tested
    Picture,    // the viewer's picture as JPEG: as SheetJpeg, with Form10 brought to the front
};

// The save sequence the three save commands share: the folder chooser for the save folder, the
// save name dialog (Form8), the overwrite questions, the folder check. Gives the full path of
// the BMP file to write (save folder / name + ".bmp", with fname set to name + ".bmp"), or
// nothing when the user stopped or the folder is unusable; every stop has shown its message.
std::optional<QString> chooseSaveTarget(Context& ctx, SaveKind kind);

// The JPEG file that goes with a BMP path from chooseSaveTarget: the same name ending in "jpg".
QString jpegPathFor(const QString& bmpPath);

// Why a typed name cannot be a file name in the save folder, as the message shown to the user;
// empty when the name is usable. An empty name is usable here (the sequence treats it as giving
// up the save).
QString fileNameProblem(const QString& name);

// The quality typed in the dialog as a whole number from 0 to 100 (full-width digits and
// surrounding spaces allowed); nothing when the text is anything else.
std::optional<int> parseJpegQuality(const QString& text);

// Form8 events: a click on a listed file puts its name up to the first "." into the name box;
// OK takes the quality and hides the dialog, or refuses a bad name or quality with a message and
// leaves the dialog open for correcting it.
void onSaveNameEntryClicked(Context& ctx, int index);
void onSaveNameOk(Context& ctx);

}  // namespace kumi
