#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace kumi {

// The one record every handler reads and writes. Lengths are twips.
struct AppState {
    // --- the main window's fields ---
    int16_t maxid = 0;       // number of the last cell placed; at most 100 before a clear
    QString indexn2;         // selected picture number as text, a copy of Form1.Label2
    int16_t labelno = 0;     // caption mode for new cells: 0 none ... 5 picture number
    int16_t scount = 0;      // picture the slide show shows next
    int16_t stp = 0;         // slide show step, +1 or -1
    double sw = 0;           // width of the sheet canvas; rows wrap at it
    int16_t showsindex = 0;  // viewer size mode 0..5
    int16_t pwidth3 = 0;     // the box the viewer fits pictures into
    int16_t pheight3 = 0;
    float oritu = 0;        // pheight3 / pwidth3
    double maxtop = 0;      // lowest bottom edge of the cells before the newest
    int16_t midasicol = 0;  // 1 while a picked colour goes to captions and title
    int16_t kankaku = 0;    // 0 cell width follows the picture, 1 all cells the set width
    QString fname;          // the file list's folder, or the name being saved + ".bmp"

    // --- shared by all windows ---
    static constexpr int kMaxCells = 100;
    std::array<QString, kMaxCells + 1> imagePaths;  // path of cell n; index 0 unused
    int16_t topMargin = 0;
    int16_t columnGap = 0;
    int16_t rowGap = 0;
    int16_t captionOffsetX = 0;
    int16_t captionOffsetY = 0;
    std::array<QString, 5> settingLabels;  // label of settings field 1..5, carried through as read
    QString imageFolder;
    QString saveFolder;
    int16_t folderChooserMode = 0;  // 1 picture folder, 2 save folder
    int16_t selectedItemKind = 0;   // 0 the selected picture, 1 the album title
    QString patternFile;
    float screenWidthTwips = 0;
    float screenHeightTwips = 0;
    int16_t jpegQuality = 0;
    int16_t nameDialogClosed = 0;
    float cropLeft = 0;
    float cropTop = 0;
    float cropRight = 0;
    float cropBottom = 0;
};

}  // namespace kumi
