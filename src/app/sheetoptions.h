#pragma once

#include "printing/output.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

namespace kumi {

// The most pictures on one sheet: the sheet's own limit, and the default of --per-sheet.
inline constexpr int kPicturesPerSheet = 100;

// What `kumishashin sheet` is asked to make. The sheet's options are the main window's menus and
// boxes, each left as the program starts when not given; the output's are the "印刷用に保存"
// dialog's, with its defaults.
struct SheetOptions {
    QStringList paths;  // files and folders, full paths, in the order given
    QString sheetFile;  // --sheet: a saved sheet rendered instead of pictures laid out
    QString output;     // full path
    OutputKind kind = OutputKind::Pdf;

    std::optional<int> captionMode;  // "見出し" item 0..5
    // --cell: the width and height as written ("4800", "3600"), a row of the "サイズ" menu when
    // it names one, otherwise typed into "横" and "縦"; empty: as the program starts.
    QString cellWidth, cellHeight;
    std::optional<int> widthRule;    // "横幅間隔" item: 0 ratio, 1 equal
    std::optional<int> canvasWidth;  // "組み写真一覧台紙幅" item 0..4
    std::optional<QString> title;
    QString titleFace, titleSize;  // empty: as the title dialog starts
    std::optional<QColor> background;
    std::optional<int> pattern;  // 0 none, 1..21
    QString settingsFile;

    // The split into sheets: so many pictures a sheet, and the sheets to make (1-based, both
    // 0: all of them).
    int perSheet = kPicturesPerSheet;
    bool perSheetGiven = false;
    int firstSheet = 0, lastSheet = 0;

    int dpi = 300;
    int quality = 90;
    PaperChoice paper;
    bool orientationGiven = false;  // otherwise the paper is turned the way each sheet is
    bool paperGiven = false;        // any of --paper, --orientation, --fit, --true-size

    bool force = false;
    bool quiet = false;
    bool help = false;
};

struct SheetOptionsRead {
    SheetOptions options;
    QString problem;  // why the words are refused (a usage error); empty when they are fine
};

// `words` are those after "sheet"; relative paths are taken from `startFolder`. Only the words
// are checked here, and whether the paths named exist: the pictures are found later.
SheetOptionsRead parseSheetOptions(const QStringList& words, const QString& startFolder);

extern const char kSheetHelpText[];

}  // namespace kumi
