/*
 * Turns the words after `kumishashin sheet` into SheetOptions, or into one problem to print. Each
 * option is a row of a table: its name, whether it takes a value, and a setter that checks the
 * value and stores it. A setter returns an empty string when it takes the value and the message
 * otherwise; choice and number build the setters for list and range options. parseSheetOptions
 * sends each option word to its setter and gathers the other words as paths. It then checks the
 * whole: an output with a known extension, paper options only for PDF, --sheet alone, title face
 * and size only with --title, and every path existing. The first problem found ends the parse.
 */
#include "app/sheetoptions.h"

#include "app/commandline.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <array>
#include <functional>

namespace kumi {

// Printed when the words hold -h or --help; parseSheetOptions stops reading at that word, so the
// words after it are not checked.
const char kSheetHelpText[] =
    "使い方: kumishashin sheet [オプション] パス... -o 出力\n"
    "Usage: kumishashin sheet [OPTION]... PATH... -o OUT\n"
    "\n"
    "ウィンドウを開かずに、渡した写真（ファイル、またはフォルダーの画像すべてをファイル一覧の\n"
    "順に）を「一覧表示決定」と同じに並べ、PDF・JPEG・PNG で印刷用に保存します。形式は出力の\n"
    "拡張子（.pdf .jpg .jpeg .png）で決まります。写真 100 枚（--per-sheet）ごとに台紙 1 枚: PDF "
    "は\n"
    "そのページ、JPEG と PNG は番号付きのファイル（出力-01.jpg, 出力-02.jpg, ...）になります。\n"
    "Lays the pictures given (files, or every picture of a folder in the file list's order) out\n"
    "as \"一覧表示決定\" does, without a window, and saves the sheet for print as PDF, JPEG or\n"
    "PNG by the output's extension. One sheet per 100 pictures (--per-sheet): pages of one PDF,\n"
    "or numbered files for JPEG and PNG (OUT-01.jpg, OUT-02.jpg, ...).\n"
    "\n"
    "  -o, --output OUT        出力ファイル / the file to write\n"
    "  --caption MODE          見出し / captions: none name path date size number (none)\n"
    "  --cell WxH              枠の大きさ（twip、「横」x「縦」）/ cell size in twips (4800x3600)\n"
    "  --widths RULE           横幅間隔 / cell widths: ratio equal (ratio)\n"
    "  --canvas N              台紙幅（画面幅の倍数）/ canvas width in screens: 1 1.2 1.5 2 3 (1)\n"
    "  --title TEXT            アルバム見出 / the album title\n"
    "  --title-font FACE       見出しのフォント / the title's face (標準ゴシック)\n"
    "  --title-size PT         見出しの大きさ（ポイント）/ the title's size in points (16)\n"
    "  --background COLOUR     台紙の背景色（#rrggbb や white）/ the canvas colour\n"
    "  --pattern N             背景模様 1〜21、0 は模様無 / background pattern, 0 none (0)\n"
    "  --settings FILE         余白と間隔の設定ファイル（bsize01.INI）/ margins and spacing file\n"
    "  --sheet FILE.kumi       保存した組写真を出力します（パスは不要）/ render a saved sheet\n"
    "  --per-sheet N           台紙 1 枚の写真 1〜100 / pictures a sheet (100)\n"
    "  --sheets FIRST-LAST     この台紙だけを作ります（番号は全体のまま、PDF はそのページ）/\n"
    "                          make only these sheets of the whole run, numbered as in it\n"
    "                          (a PDF of their pages)\n"
    "  --dpi N                 解像度 72〜1200 / resolution (300)\n"
    "  --paper SIZE            PDF の用紙 / PDF paper: A4 A3 B5 B4 Letter (A4)\n"
    "  --orientation WAY       PDF の用紙の向き / portrait landscape (the sheet's own)\n"
    "  --fit, --true-size      PDF: 用紙に合わせる／実寸で複数ページ / fit one page, or true\n"
    "                          size (fit)\n"
    "                          用紙の指定は PDF だけです。JPEG と PNG は台紙を --dpi の大きさで\n"
    "                          書き、用紙の指定があると断ります / paper options are for PDF:\n"
    "                          JPEG and PNG are the sheet itself at --dpi, and refuse them\n"
    "  --quality N             JPEG 圧縮率 1〜100 / JPEG quality (90)\n"
    "  --force                 既存のファイルを置き換えます / replace existing files\n"
    "  --quiet                 進み具合を表示しません / no progress on stderr\n"
    "  -h, --help              この説明 / this help\n"
    "\n"
    "並べる画面は 1920 x 1080 ピクセル（1 ピクセル 15 twip）で、台紙幅はその倍数です。\n"
    "The layout is made for a screen of 1920 x 1080 pixels of 15 twips; --canvas is a multiple\n"
    "of its width.\n"
    "\n"
    "終了コード / exit status: 0 完了 done; 1 読めない写真を飛ばした（標準エラーに理由）some\n"
    "pictures skipped, named on stderr; 2 引数の誤り（元の写真を上書きする出力も）bad arguments,\n"
    "an output that would replace an input too; 3 何も書けなかった nothing could be written\n"
    "(nothing half-written is left).\n"
    "\n"
    "例 / example:\n"
    "  kumishashin sheet ~/Pictures/2026-運動会 --caption name --title \"運動会\" -o 運動会.pdf\n";

namespace {

using Setter = std::function<QString(SheetOptions&, const QString&)>;

// One row of kOptions: `name` is matched after the leading "--" ("-o" is read as "output"), and an
// option that takes no value is refused when written as "--name=value"; `set` returns the message
// that refused() wraps, or an empty string.
struct Option {
    QLatin1StringView name;
    bool takesValue;
    Setter set;
};

// Names the option, the value as written and the allowed words joined by spaces, e.g. "--paper
// の値「A5」は使えません（A4 A3 B5 B4 Letter）".
QString notOneOf(const QString& value, const QString& option, const QStringList& allowed)
{
    return QStringLiteral("%1 の値「%2」は使えません（%3）/ bad value for %1")
        .arg(option, value, allowed.join(QLatin1Char(' ')));
}

// The index of `value` among `allowed`, or a problem.
Setter choice(const char* option, QStringList allowed, std::optional<int> SheetOptions::*field)
{
    // The value is trimmed and lower-cased before the lookup, so " Name " picks index 1 of
    // --caption's list; an entry of `allowed` with a capital letter could never match. The field
    // keeps the index, which chooseLooks uses as the menu row.
    return [option, allowed, field](SheetOptions& o, const QString& value) {
        const qsizetype k = allowed.indexOf(value.trimmed().toLower());
        if (k < 0) return notOneOf(value, QLatin1String(option), allowed);
        o.*field = int(k);
        return QString();
    };
}

// A whole number from `least` to `most`, given to `put`.
Setter number(const char* option, int least, int most, std::function<void(SheetOptions&, int)> put)
{
    // toInt fails on "3.5" or an empty value, and a number outside the range is refused the same
    // way, e.g. "--dpi 1500" gets "--dpi takes 72 to 1200"; `option` is kept as a pointer, which
    // the string literals in kOptions outlive.
    return [=](SheetOptions& o, const QString& value) {
        bool ok = false;
        const int n = value.trimmed().toInt(&ok);
        if (!ok || n < least || n > most)
            return QStringLiteral("%1 の値「%2」は %3 から %4 までの整数です / %1 takes %3 to %4")
                .arg(QLatin1String(option), value)
                .arg(least)
                .arg(most);
        put(o, n);
        return QString();
    };
}

QString setCell(SheetOptions& o, const QString& value)
{
    // Up to nine digits on each side of x, X or ×, with spaces around them allowed: " 4800 x 3600
    // " stores "4800" and "3600". They stay text because chooseLooks looks the pair up in the
    // "サイズ" menu or types it into the boxes, where CellBoxes judges it.
    static const QRegularExpression size(
        QStringLiteral("^\\s*(\\d{1,9})\\s*[xX×]\\s*(\\d{1,9})\\s*$"));
    const QRegularExpressionMatch m = size.match(value);
    if (!m.hasMatch())
        return QStringLiteral("--cell の値「%1」は 幅x高さ（twip）で書きます / --cell takes WxH")
            .arg(value);
    o.cellWidth = m.captured(1);
    o.cellHeight = m.captured(2);
    return {};
}

QString setSheets(SheetOptions& o, const QString& value)
{
    // A single number means that sheet alone ("3" gives 3 to 3) and "2-5" gives 2 to 5. A value
    // that does not match leaves `first` at 0, so it is refused by the test below, as are "0" and
    // "5-2".
    static const QRegularExpression range(
        QStringLiteral("^\\s*(\\d{1,9})\\s*(?:-\\s*(\\d{1,9})\\s*)?$"));
    const QRegularExpressionMatch m = range.match(value);
    const int first = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int last = m.hasMatch() && m.hasCaptured(2) ? m.captured(2).toInt() : first;
    if (first < 1 || last < first)
        return QStringLiteral(
                   "--sheets の値「%1」は 最初-最後 の台紙の番号です（1 から）/ --sheets takes "
                   "FIRST-LAST, from 1")
            .arg(value);
    o.firstSheet = first;
    o.lastSheet = last;
    return {};
}

QString setPaper(SheetOptions& o, const QString& value)
{
    // Set before the value is checked; a bad value ends the parse, so the flag only counts for an
    // accepted size.
    o.paperGiven = true;
    static const std::array<std::pair<const char*, QPageSize::PageSizeId>, 5> papers{
        {{"a4", QPageSize::A4},
         {"a3", QPageSize::A3},
         {"b5", QPageSize::B5},
         {"b4", QPageSize::B4},
         {"letter", QPageSize::Letter}}};
    for (const auto& [name, id] : papers)
        if (value.trimmed().toLower() == QLatin1String(name)) {
            o.paper.size = id;
            return {};
        }
    return notOneOf(value, QStringLiteral("--paper"), {"A4", "A3", "B5", "B4", "Letter"});
}

QString setOrientation(SheetOptions& o, const QString& value)
{
    const QStringList ways{"portrait", "landscape"};
    const qsizetype k = ways.indexOf(value.trimmed().toLower());
    if (k < 0) return notOneOf(value, QStringLiteral("--orientation"), ways);
    // Index 0 is portrait and index 1 landscape; orientationGiven keeps paperFor from turning the
    // paper the way the sheet is.
    o.paper.orientation = k == 0 ? QPageLayout::Portrait : QPageLayout::Landscape;
    o.orientationGiven = true;
    o.paperGiven = true;
    return {};
}

QString setBackground(SheetOptions& o, const QString& value)
{
    // Takes "#rrggbb" and named colours such as "white"; anything QColor cannot read gives an
    // invalid colour and is refused.
    const QColor colour = QColor::fromString(value.trimmed());
    if (!colour.isValid())
        return QStringLiteral(
                   "--background の色「%1」が分かりません（#rrggbb や white）/ "
                   "unknown colour")
            .arg(value);
    o.background = colour;
    return {};
}

QString setTitleSize(SheetOptions& o, const QString& value)
{
    // Stored as written; chooseLooks checks it with titlePointSize and refuses a size it cannot
    // use.
    o.titleSize = value;
    return {};
}

// findOption scans these rows in order and takes the first name that matches. The text options
// (--title, --title-font, --settings, --sheet, --output) take any text here; the file names are
// resolved and checked once all the words are read.
const std::array kOptions{
    Option{QLatin1StringView("caption"), true,
           choice("--caption", {"none", "name", "path", "date", "size", "number"},
                  &SheetOptions::captionMode)},
    Option{QLatin1StringView("cell"), true, setCell},
    Option{QLatin1StringView("widths"), true,
           choice("--widths", {"ratio", "equal"}, &SheetOptions::widthRule)},
    Option{QLatin1StringView("canvas"), true,
           choice("--canvas", {"1", "1.2", "1.5", "2", "3"}, &SheetOptions::canvasWidth)},
    Option{QLatin1StringView("title"), true,
           [](SheetOptions& o, const QString& v) {
               o.title = v;
               return QString();
           }},
    Option{QLatin1StringView("title-font"), true,
           [](SheetOptions& o, const QString& v) {
               o.titleFace = v;
               return QString();
           }},
    Option{QLatin1StringView("title-size"), true, setTitleSize},
    Option{QLatin1StringView("background"), true, setBackground},
    Option{QLatin1StringView("pattern"), true,
           number("--pattern", 0, 21, [](SheetOptions& o, int n) { o.pattern = n; })},
    Option{QLatin1StringView("settings"), true,
           [](SheetOptions& o, const QString& v) {
               o.settingsFile = v;
               return QString();
           }},
    Option{QLatin1StringView("sheet"), true,
           [](SheetOptions& o, const QString& v) {
               o.sheetFile = v;
               return QString();
           }},
    Option{QLatin1StringView("dpi"), true,
           number("--dpi", 72, 1200, [](SheetOptions& o, int n) { o.dpi = n; })},
    Option{QLatin1StringView("quality"), true,
           number("--quality", 1, 100, [](SheetOptions& o, int n) { o.quality = n; })},
    Option{QLatin1StringView("paper"), true, setPaper},
    Option{QLatin1StringView("orientation"), true, setOrientation},
    Option{QLatin1StringView("fit"), false,
           [](SheetOptions& o, const QString&) {
               o.paper.fit = true;
               o.paperGiven = true;
               return QString();
           }},
    Option{QLatin1StringView("true-size"), false,
           [](SheetOptions& o, const QString&) {
               o.paper.fit = false;
               o.paperGiven = true;
               return QString();
           }},
    Option{QLatin1StringView("per-sheet"), true,
           number("--per-sheet", 1, kPicturesPerSheet,
                  [](SheetOptions& o, int n) {
                      o.perSheet = n;
                      // Marked even when the number equals the default, so "--per-sheet 100" still
                      // counts as a layout option that --sheet refuses.
                      o.perSheetGiven = true;
                  })},
    Option{QLatin1StringView("sheets"), true, setSheets},
    Option{QLatin1StringView("force"), false,
           [](SheetOptions& o, const QString&) {
               o.force = true;
               return QString();
           }},
    Option{QLatin1StringView("quiet"), false,
           [](SheetOptions& o, const QString&) {
               o.quiet = true;
               return QString();
           }},
    Option{QLatin1StringView("output"), true,
           [](SheetOptions& o, const QString& v) {
               o.output = v;
               return QString();
           }},
};

// An exact, case-sensitive comparison: "--Dpi" is an unknown option.
const Option* findOption(const QString& name)
{
    for (const Option& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// The options in the returned read are freshly made, so the caller prints `problem` and uses none
// of what was parsed before it.
SheetOptionsRead refused(const QString& why)
{
    SheetOptionsRead read;
    read.problem = QStringLiteral("kumishashin sheet: %1 (kumishashin sheet --help)").arg(why);
    return read;
}

}  // namespace

SheetOptionsRead parseSheetOptions(const QStringList& words, const QString& startFolder)
{
    SheetOptionsRead read;
    SheetOptions& o = read.options;
    bool optionsEnded = false;
    QStringList paths;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        // After "--", and for a word without a leading dash, the word is a path; a lone "-" is
        // taken as a file named "-".
        if (optionsEnded || !word.startsWith(QLatin1Char('-')) || word == QLatin1String("-")) {
            paths << word;
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Returns at once: "--help --dpi 5" prints the help, while in "--dpi 5 --help" the bad
        // --dpi is refused before --help is reached.
        if (word == QLatin1String("-h") || word == QLatin1String("--help")) {
            o.help = true;
            return read;
        }
        // "--name value", "--name=value", and "-o OUT".
        QString name = word == QLatin1String("-o") ? QStringLiteral("output") : QString();
        // A word with one dash other than "-o", such as "-x", leaves the name empty; findOption
        // finds nothing for it, so it is refused as unknown.
        if (name.isEmpty() && word.startsWith(QLatin1String("--"))) name = word.mid(2);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        // Split at the first "=" only, so in "--title=a=b" the title is "a=b".
        const Option* option = findOption(equals < 0 ? name : name.left(equals));
        if (!option || (equals >= 0 && !option->takesValue))
            return refused(QStringLiteral("不明なオプション / unknown option: %1").arg(word));
        QString value;
        if (option->takesValue) {
            if (equals >= 0) {
                value = name.mid(equals + 1);
            } else if (i + 1 < words.size()) {
                // The next word is the value even when it starts with a dash: "--title -x" sets
                // the title "-x".
                value = words[++i];
            } else {
                return refused(QStringLiteral("%1 の値がありません / %1 needs a value").arg(word));
            }
        }
        const QString problem = option->set(o, value);
        if (!problem.isEmpty()) return refused(problem);
    }

    if (o.output.isEmpty())
        return refused(QStringLiteral("出力ファイル -o がありません / no output file (-o OUT)"));
    // Resolved against the start folder before its extension is read; the extension is
    // lower-cased, so "OUT.PDF" is a PDF.
    o.output = handedPath(o.output, startFolder);
    const QString suffix = QFileInfo(o.output).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        o.kind = OutputKind::Pdf;
    else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        o.kind = OutputKind::Jpeg;
    else if (suffix == QLatin1String("png"))
        o.kind = OutputKind::Png;
    else
        return refused(QStringLiteral("出力の拡張子は .pdf .jpg .jpeg .png のどれかです / "
                                      "the output must end in .pdf, .jpg, .jpeg or .png: %1")
                           .arg(o.output));

    // paperGiven is set by --paper, --orientation, --fit and --true-size alike.
    if (o.kind != OutputKind::Pdf && o.paperGiven)
        return refused(QStringLiteral(
            "--paper --orientation --fit --true-size は PDF の用紙の指定です。JPEG と PNG は台紙を "
            "--dpi の大きさで書きます / paper options are for PDF: JPEG and PNG are the sheet "
            "itself at --dpi"));

    // An optional option counts when it was given at all, even with index 0: "--pattern 0" or
    // "--caption none" makes a --sheet run refused. firstSheet is above 0 only when --sheets was
    // accepted, since setSheets stores nothing below 1.
    const bool laysOut = o.captionMode || !o.cellWidth.isEmpty() || o.widthRule || o.canvasWidth ||
                         o.title || !o.titleFace.isEmpty() || !o.titleSize.isEmpty() ||
                         o.background || o.pattern || !o.settingsFile.isEmpty() ||
                         o.perSheetGiven || o.firstSheet > 0;
    // A saved sheet needs only itself and the output, so this branch returns without the checks on
    // paths, title and settings file below.
    if (!o.sheetFile.isEmpty()) {
        if (!paths.isEmpty() || laysOut)
            return refused(
                QStringLiteral("--sheet には写真も並べ方のオプションも付けません / "
                               "--sheet takes no pictures and no layout options"));
        o.sheetFile = handedPath(o.sheetFile, startFolder);
        if (!QFileInfo(o.sheetFile).isFile())
            return refused(QStringLiteral("組写真ファイルがありません / no such sheet file: %1")
                               .arg(o.sheetFile));
        return read;
    }
    if (paths.isEmpty())
        return refused(
            QStringLiteral("写真のファイルかフォルダーを渡してください / "
                           "no pictures given"));
    // Checked only for a run that lays pictures out, since the --sheet branch has returned
    // already.
    if ((!o.titleFace.isEmpty() || !o.titleSize.isEmpty()) && !o.title)
        return refused(
            QStringLiteral("--title-font と --title-size は --title と使います / "
                           "--title-font and --title-size go with --title"));
    // Each path only has to exist here; a file the file list does not show is skipped later by
    // findPictures. o.paths keeps the order given, which is the order of placing.
    for (const QString& path : paths) {
        const QString full = handedPath(path, startFolder);
        if (!QFileInfo::exists(full))
            return refused(QStringLiteral("ありません / no such file or folder: %1").arg(path));
        o.paths << full;
    }
    // Only checked to be a file; runSheetCommand reads it and refuses it there when it cannot be
    // read.
    if (!o.settingsFile.isEmpty()) {
        o.settingsFile = handedPath(o.settingsFile, startFolder);
        if (!QFileInfo(o.settingsFile).isFile())
            return refused(QStringLiteral("設定ファイルがありません / no such settings file: %1")
                               .arg(o.settingsFile));
    }
    return read;
}

}  // namespace kumi
