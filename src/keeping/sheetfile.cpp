/*
 * Turns a sheet snapshot into indented JSON and back, and reads a sheet file from disk. Writing
 * stores every cell in number order, including removed ones, and gives each picture an absolute
 * path, plus a path relative to the sheet's folder when one exists without "..". Reading checks
 * the format name and version first, then fills the snapshot field by field through Reader, which
 * keeps only the first problem it meets. After that come the cross-checks: the cell count, each
 * cell's number, the last cell and the stacking order. Any problem leaves the result with no sheet
 * and a message instead.
 */
#include "keeping/sheetfile.h"

#include "core/appstate.h"
#include "platform/controls/caption.h"
#include "platform/files.h"
#include "pictures/pictures.h"
#include "platform/reading.h"
#include "sheet/cellsize.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace kumi {

namespace {

// Written by sheetToJson; sheetFromJson refuses any file whose "format" string differs.
const QString kFormatName = QStringLiteral("kumishashin-sheet");

// Positions beyond this many twips (some 1.7 m) are no place a person moved anything to.
constexpr double kMaxPosition = 2'000'000;
// A canvas or label side; a cell side is bounded by the largest picture side instead.
constexpr double kMaxLength = 2'000'000;
constexpr double kMaxPointSize = 2160;
// Cells and labels are bounded in pixels of the screen sheets are laid out on.
constexpr double kTwipsPerPixel = 15.0;
// Bounds every text field and also each cell's resolved picture path.
constexpr qsizetype kMaxText = 10'000;

// An invalid colour becomes JSON null; Reader::colour reads null or a missing key back as an
// invalid QColor, so "no colour" survives a save and a load.
QJsonValue colourValue(const QColor& c)
{
    return c.isValid() ? QJsonValue(c.name(QColor::HexRgb)) : QJsonValue();
}

QJsonObject labelObject(const LabelSnapshot& l)
{
    QJsonObject o;
    o[QLatin1String("text")] = l.text;
    o[QLatin1String("left")] = l.rect.left();
    o[QLatin1String("top")] = l.rect.top();
    o[QLatin1String("width")] = l.rect.width();
    o[QLatin1String("height")] = l.rect.height();
    o[QLatin1String("visible")] = l.visible;
    o[QLatin1String("border")] = l.borderStyle;
    o[QLatin1String("opaque")] = l.opaque;
    o[QLatin1String("background")] = colourValue(l.background);
    o[QLatin1String("foreground")] = colourValue(l.foreground);
    o[QLatin1String("face")] = l.face;
    o[QLatin1String("size")] = l.pointSize;
    o[QLatin1String("bold")] = l.bold;
    o[QLatin1String("italic")] = l.italic;
    return o;
}

QJsonObject marksObject(const MenuMarks& m)
{
    QJsonObject o;
    o[QLatin1String("captionMode")] = m.captionMode;
    o[QLatin1String("title")] = m.title;
    o[QLatin1String("captionBackground")] = m.captionBackground;
    o[QLatin1String("captionFrame")] = m.captionFrame;
    o[QLatin1String("captionFontSize")] = m.captionFontSize;
    o[QLatin1String("canvasWidth")] = m.canvasWidth;
    o[QLatin1String("spacing")] = m.spacing;
    o[QLatin1String("pictureFrame")] = m.pictureFrame;
    return o;
}

// Tests whole path components only: "a/../b" and "..\x" count, but "..a" does not, because native
// separators are turned into '/' before splitting.
bool hasParentStep(const QString& path)
{
    const QStringList parts = QDir::fromNativeSeparators(path).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

// Reads one object's fields, remembering the first thing wrong with them.
class Reader {
public:
    // Empty while every field read so far was good; fail() sets it only once, so later calls
    // cannot overwrite the first message.
    QString problem;

    bool failed() const { return !problem.isEmpty(); }
    void fail(const QString& what)
    {
        if (problem.isEmpty()) problem = what;
    }
    void badValue(const QString& where)
    {
        fail(QStringLiteral("%1の値が正しくありません。").arg(where));
    }

    // A missing key, a non-number or a value outside [low, high] records the problem and returns
    // 0, so the caller can always go on building its value.
    double number(const QJsonObject& o, const char* key, const QString& where, double low,
                  double high)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || !std::isfinite(d) || d < low || d > high) {
            badValue(where);
            return 0;
        }
        return d;
    }
    // A fraction is refused after the range check: 2.5 records a problem but still returns
    // int(2.5) = 2, which goes unused because the read has failed.
    int whole(const QJsonObject& o, const char* key, const QString& where, int low, int high)
    {
        const double d = number(o, key, where, low, high);
        if (d != std::floor(d)) badValue(where);
        return int(d);
    }
    // Anything but a JSON bool is refused; the returned value is then the JSON value's toBool()
    // result.
    bool flag(const QJsonObject& o, const char* key, const QString& where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isBool()) badValue(where);
        return v.toBool();
    }
    // A missing key fails the isString test, so every text field named here is required.
    QString text(const QJsonObject& o, const char* key, const QString& where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString() || v.toString().size() > kMaxText) badValue(where);
        return v.toString();
    }
    // A missing or null key is allowed and means no colour; anything else must be a string that
    // QColor::fromString accepts.
    QColor colour(const QJsonObject& o, const char* key, const QString& where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isNull() || v.isUndefined()) return {};
        const QColor c = QColor::fromString(v.toString());
        if (!v.isString() || !c.isValid()) badValue(where);
        return c;
    }
    // A missing or non-object value yields an empty object, so the field reads that follow fail
    // too; only this first message is kept.
    QJsonObject object(const QJsonObject& o, const char* key, const QString& where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isObject()) badValue(where);
        return v.toObject();
    }

    // Reads every field even after a failure, so each label costs the same calls; the size check
    // below runs only when all fields were good, so it never measures made-up values.
    LabelSnapshot label(const QJsonObject& o, const QString& where)
    {
        LabelSnapshot l;
        l.text = text(o, "text", where + QStringLiteral("の文字"));
        const double left =
            number(o, "left", where + QStringLiteral("の位置"), -kMaxPosition, kMaxPosition);
        const double top =
            number(o, "top", where + QStringLiteral("の位置"), -kMaxPosition, kMaxPosition);
        const double width = number(o, "width", where + QStringLiteral("の大きさ"), 0, kMaxLength);
        const double height =
            number(o, "height", where + QStringLiteral("の大きさ"), 0, kMaxLength);
        l.rect = QRectF(left, top, width, height);
        l.visible = flag(o, "visible", where + QStringLiteral("の表示"));
        l.borderStyle = whole(o, "border", where + QStringLiteral("の枠"), 0, 1);
        l.opaque = flag(o, "opaque", where + QStringLiteral("の背景"));
        l.background = colour(o, "background", where + QStringLiteral("の背景色"));
        l.foreground = colour(o, "foreground", where + QStringLiteral("の文字色"));
        l.face = text(o, "face", where + QStringLiteral("の書体"));
        l.pointSize = number(o, "size", where + QStringLiteral("の文字の大きさ"), 0, kMaxPointSize);
        l.bold = flag(o, "bold", where + QStringLiteral("の書体"));
        l.italic = flag(o, "italic", where + QStringLiteral("の書体"));
        if (!failed()) {
            // A label grows to its text: a long text in large letters is bounded by the size it
            // would be drawn at, as a cell is, not only by its characters.
            // Letters less than a pixel high cannot be drawn (the window makes none under 1 pt).
            if (l.pointSize > 0 && QFontMetricsF(labelFont(l)).height() < 1)
                fail(QStringLiteral("%1の文字が小さすぎて描けません（%2 ポイント）。")
                         .arg(where, QString::number(l.pointSize)));
            else
                fitting(where, captionSizeFor(l.text, labelFont(l), l.borderStyle, kMaxCellSide));
        }
        // On failure the half-filled label is still returned; the caller discards it because the
        // read has failed.
        return l;
    }

    // A cell of `twips` on a screen of 15 twips a pixel, as the layout would make it.
    void cellSize(QSizeF twips, const QString& where)
    {
        // Rounds up per side: a width of 1500 twips gives 100 pixels, and 1501 gives ceil(100.07)
        // = 101.
        const QSize pixels(int(std::ceil(twips.width() / kTwipsPerPixel)),
                           int(std::ceil(twips.height() / kTwipsPerPixel)));
        fitting(where + QStringLiteral("の大きさ"), pixels);
    }

    // `what` drawn at `pixels` stays within the bounds of a cell.
    void fitting(const QString& what, QSize pixels)
    {
        // The message reports the total-pixel limit in units of 10,000 pixels (kMaxCellPixels /
        // 10000).
        if (cellFits(pixels)) return;
        fail(QStringLiteral(
                 "%1が大きすぎます（%2 × %3 ピクセル。各辺 %4 ピクセル、%5 万ピクセルまで）。")
                 .arg(what)
                 .arg(pixels.width())
                 .arg(pixels.height())
                 .arg(kMaxCellSide)
                 .arg(kMaxCellPixels / 10000));
    }

    // A face or point size left empty or at 0 keeps QFont's default, so a size of 0 means the
    // application's default size, not invisible text.
    static QFont labelFont(const LabelSnapshot& l)
    {
        QFont font;
        if (!l.face.isEmpty()) font.setFamily(l.face);
        if (l.pointSize > 0) font.setPointSizeF(l.pointSize);
        font.setBold(l.bold);
        font.setItalic(l.italic);
        return font;
    }

    // Each choice is a whole number from -1 up to its own upper limit; all share one place name in
    // the message.
    MenuMarks marks(const QJsonObject& o)
    {
        const QString where = QStringLiteral("メニューの選択");
        MenuMarks m;
        m.captionMode = whole(o, "captionMode", where, -1, 6);
        m.title = whole(o, "title", where, -1, 1);
        m.captionBackground = whole(o, "captionBackground", where, -1, 1);
        m.captionFrame = whole(o, "captionFrame", where, -1, 1);
        m.captionFontSize = whole(o, "captionFontSize", where, -1, 2);
        m.canvasWidth = whole(o, "canvasWidth", where, -1, 4);
        m.spacing = whole(o, "spacing", where, -1, 1);
        m.pictureFrame = whole(o, "pictureFrame", where, -1, 1);
        return m;
    }
};

// The cells' stacking order: every cell that is there, each once.
std::vector<int> readStacking(Reader& r, const QJsonObject& root, const SheetSnapshot& s)
{
    // The list must hold each cell that is not removed exactly once, by its 1-based number.
    const QString where = QStringLiteral("写真の重なり順");
    const QJsonValue v = root.value(QLatin1String("stacking"));
    std::vector<int> order;
    // Indexed by cell number, which starts at 1, so slot 0 is never set.
    std::vector<bool> seen(s.cells.size() + 1, false);
    const QJsonArray numbers = v.toArray();
    // More entries than cells cannot be a valid order, and this check runs before the loop.
    if (!v.isArray() || numbers.size() > qsizetype(s.cells.size())) {
        r.badValue(where);
        return {};
    }
    for (const QJsonValue& number : numbers) {
        const double d = number.toDouble(0);
        const bool whole = d >= 1 && d <= double(s.cells.size()) && d == std::floor(d);
        // Anything that is not a whole number between 1 and the cell count becomes 0, so seen is
        // never indexed past its size.
        const int n = whole ? int(d) : 0;
        const CellSnapshot* c = s.cell(n);
        if (!number.isDouble() || !c || c->removed || seen[size_t(n)]) {
            r.badValue(where);
            return {};
        }
        seen[size_t(n)] = true;
        order.push_back(n);
    }
    // Cell i has number i + 1; a cell that is present but absent from the list fails, so with the
    // checks above the list is a permutation of the present cells.
    for (size_t i = 0; i < s.cells.size(); ++i)
        if (!s.cells[i].removed && !seen[i + 1]) {
            r.badValue(where);
            return {};
        }
    return order;
}

}  // namespace

QByteArray sheetToJson(const SheetSnapshot& s, const QString& sheetFilePath)
{
    // Relative paths are taken against the folder of the file being written, not the current
    // directory.
    const QDir sheetFolder = QFileInfo(sheetFilePath).absoluteDir();
    QJsonObject root;
    root[QLatin1String("format")] = kFormatName;
    root[QLatin1String("version")] = kSheetFileVersion;

    QJsonObject canvas;
    canvas[QLatin1String("left")] = s.canvas.left();
    canvas[QLatin1String("top")] = s.canvas.top();
    canvas[QLatin1String("width")] = s.canvas.width();
    canvas[QLatin1String("height")] = s.canvas.height();
    canvas[QLatin1String("colour")] = colourValue(s.canvasColour);
    canvas[QLatin1String("windowColour")] = colourValue(s.windowColour);
    root[QLatin1String("canvas")] = canvas;

    QJsonObject pattern;
    pattern[QLatin1String("text")] = s.patternText;
    pattern[QLatin1String("file")] = s.patternFile;
    root[QLatin1String("pattern")] = pattern;

    root[QLatin1String("labelno")] = s.labelno;
    root[QLatin1String("kankaku")] = s.kankaku;
    root[QLatin1String("sw")] = s.sw;
    root[QLatin1String("maxid")] = s.maxid;
    root[QLatin1String("maxtop")] = s.maxtop;
    root[QLatin1String("marks")] = marksObject(s.marks);
    root[QLatin1String("title")] = labelObject(s.title);
    root[QLatin1String("cellTemplateBorder")] = s.cellTemplateBorder;
    root[QLatin1String("captionTemplate")] = labelObject(s.captionTemplate);

    QJsonArray cells;
    // Removed cells are written as well, with only their number and flag, so position in the array
    // always equals number - 1.
    for (size_t i = 0; i < s.cells.size(); ++i) {
        const CellSnapshot& c = s.cells[i];
        QJsonObject o;
        o[QLatin1String("number")] = int(i + 1);
        o[QLatin1String("removed")] = c.removed;
        if (!c.removed) {
            // A relative path stored in the snapshot is resolved against the current directory
            // before it is written.
            const QString absolute = QFileInfo(c.path).absoluteFilePath();
            o[QLatin1String("path")] = absolute;
            if (!sheetFilePath.isEmpty()) {
                const QString relative = sheetFolder.relativeFilePath(absolute);
                // isRelativePath rejects a result QDir could not make relative, such as a picture
                // on another drive; with the ".." test, relativePath names only files in the
                // sheet's folder or below.
                if (!hasParentStep(relative) && QDir::isRelativePath(relative))
                    o[QLatin1String("relativePath")] = relative;
            }
            o[QLatin1String("left")] = c.rect.left();
            o[QLatin1String("top")] = c.rect.top();
            o[QLatin1String("width")] = c.rect.width();
            o[QLatin1String("height")] = c.rect.height();
            o[QLatin1String("border")] = c.borderStyle;
            o[QLatin1String("stretch")] = c.stretch;
            o[QLatin1String("naturalWidth")] = c.natural.width();
            o[QLatin1String("naturalHeight")] = c.natural.height();
            // The key is written only for cells with a caption; the reader takes the key's
            // presence as hasCaption.
            if (c.hasCaption) o[QLatin1String("caption")] = labelObject(c.caption);
        }
        cells.append(o);
    }
    root[QLatin1String("cells")] = cells;
    // Optional: a file without it stacks the cells in number order.
    if (!s.stacking.empty()) {
        QJsonArray stacking;
        for (int n : s.stacking) stacking.append(n);
        root[QLatin1String("stacking")] = stacking;
    }
    // Indented output is what the byte limit kMaxSheetFileBytes is measured against when the file
    // is read back.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

SheetFileRead sheetFromJson(const QByteArray& bytes, const QString& sheetFilePath)
{
    SheetFileRead out;
    // Checked here as well, because bytes can reach this function without going through
    // readSheetFile.
    if (bytes.size() > kMaxSheetFileBytes) {
        out.problem = QStringLiteral("ファイルが大きすぎます。");
        return out;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        out.problem = QStringLiteral("ファイルが途中で切れているか、壊れています。");
        return out;
    }
    const QJsonObject root = doc.object();
    if (root.value(QLatin1String("format")).toString() != kFormatName) {
        out.problem = QStringLiteral("組写真ファイルではありません。");
        return out;
    }
    const QJsonValue version = root.value(QLatin1String("version"));
    // A missing or non-numeric version, or one below 1, is refused before the newer-version check,
    // so that message is shown only for real numbers above kSheetFileVersion.
    if (!version.isDouble() || version.toDouble() < 1) {
        out.problem = QStringLiteral("ファイルの版が正しくありません。");
        return out;
    }
    if (version.toDouble() > kSheetFileVersion) {
        out.problem = QStringLiteral("新しい版のプログラムで保存されたファイルです。");
        return out;
    }
    // A missing or non-array "cells" gives an empty array here; the maxid comparison below then
    // decides.
    const QJsonArray cells = root.value(QLatin1String("cells")).toArray();
    if (cells.size() > AppState::kMaxCells) {
        out.problem = QStringLiteral("写真が%1枚あります。組写真に並べられる写真は100枚までです。")
                          .arg(cells.size());
        return out;
    }

    Reader r;
    SheetSnapshot s;
    const QString canvasWhere = QStringLiteral("台紙");
    // The canvas needs a width and height of at least 1, unlike labels, which may be 0 wide.
    const QJsonObject canvas = r.object(root, "canvas", canvasWhere);
    s.canvas = QRectF(r.number(canvas, "left", canvasWhere, -kMaxPosition, kMaxPosition),
                      r.number(canvas, "top", canvasWhere, -kMaxPosition, kMaxPosition),
                      r.number(canvas, "width", canvasWhere, 1, kMaxLength),
                      r.number(canvas, "height", canvasWhere, 1, kMaxLength));
    s.canvasColour = r.colour(canvas, "colour", canvasWhere);
    s.windowColour = r.colour(canvas, "windowColour", canvasWhere);

    const QString patternWhere = QStringLiteral("背景模様");
    const QJsonObject pattern = r.object(root, "pattern", patternWhere);
    s.patternText = r.text(pattern, "text", patternWhere);
    s.patternFile = r.text(pattern, "file", patternWhere);
    // Patterns lie in the program's folder: a bare file name.
    if (s.patternFile.contains(QLatin1Char('/')) || s.patternFile.contains(QLatin1Char('\\')) ||
        s.patternFile.startsWith(QLatin1Char('.')))
        r.badValue(patternWhere);

    // The bounds checked just above all fit in int16_t, so the casts keep the value.
    s.labelno = int16_t(r.whole(root, "labelno", QStringLiteral("見出し"), 0, 5));
    s.kankaku = int16_t(r.whole(root, "kankaku", QStringLiteral("横幅間隔"), 0, 1));
    s.sw = r.number(root, "sw", QStringLiteral("台紙幅"), 1, kMaxLength);
    s.maxid = int16_t(r.whole(root, "maxid", QStringLiteral("最後の番号"), 0, AppState::kMaxCells));
    s.maxtop = r.number(root, "maxtop", QStringLiteral("最後の行"), -kMaxPosition, kMaxPosition);
    s.marks = r.marks(r.object(root, "marks", QStringLiteral("メニューの選択")));
    s.title = r.label(r.object(root, "title", QStringLiteral("題名")), QStringLiteral("題名"));
    s.cellTemplateBorder = r.whole(root, "cellTemplateBorder", QStringLiteral("画像枠"), 0, 1);
    s.captionTemplate = r.label(r.object(root, "captionTemplate", QStringLiteral("見出しの見本")),
                                QStringLiteral("見出しの見本"));
    // Compared only after the fields read cleanly, so a bad maxid (read as 0) does not produce a
    // second, misleading message.
    if (!r.failed() && cells.size() != s.maxid)
        r.fail(QStringLiteral("写真の数と最後の番号が合いません。"));

    const QDir sheetFolder = QFileInfo(sheetFilePath).absoluteDir();
    // The cell side limit in pixels turned into twips, to match the units stored in the file.
    const double maxCellSide = kMaxCellSide * kTwipsPerPixel;
    // Stops at the first problem; a partly read cell never reaches s.cells.
    for (qsizetype i = 0; i < cells.size() && !r.failed(); ++i) {
        const QString where = QStringLiteral("写真 %1 ").arg(i + 1);
        if (!cells[i].isObject()) {
            r.badValue(where);
            break;
        }
        const QJsonObject o = cells[i].toObject();
        CellSnapshot c;
        // Each entry must carry its own position as its number: the third entry must say 3.
        if (r.whole(o, "number", where, 1, AppState::kMaxCells) != i + 1) r.badValue(where);
        // A removed cell skips every other field and is kept only as a placeholder.
        c.removed = r.flag(o, "removed", where);
        if (!c.removed) {
            const QString nameWhere = where + QStringLiteral("のファイル名");
            const QString absolute = r.text(o, "path", nameWhere);
            const QString relative = o.contains(QLatin1String("relativePath"))
                                         ? r.text(o, "relativePath", nameWhere)
                                         : QString();
            // Both stored paths are checked before either is used, so a ".." in the ignored
            // absolute path still refuses the file.
            if (hasParentStep(absolute) || hasParentStep(relative) ||
                (!relative.isEmpty() && !QDir::isRelativePath(relative))) {
                r.fail(QStringLiteral("写真 %1 のファイル名に「..」などの不正な部分があります。")
                           .arg(i + 1));
                break;
            }
            // The path as a save writes it back, so that a sheet that opens also saves into a
            // file that opens: a relative one is made absolute as the save would make it.
            c.path = absolute.isEmpty() ? absolute : QFileInfo(absolute).absoluteFilePath();
            if (!relative.isEmpty() && !sheetFilePath.isEmpty()) {
                const QString near = QDir::cleanPath(sheetFolder.filePath(relative));
                // The copy next to the sheet wins when it exists, so a folder moved with its sheet
                // file opens the moved pictures.
                if (fileExists(near)) c.path = near;
            }
            // Measured after resolving, because making the path absolute can lengthen it past
            // kMaxText.
            if (c.path.size() > kMaxText) {
                r.fail(QStringLiteral("写真 %1 のファイル名が長すぎます（%2 文字、%3 文字まで）。")
                           .arg(i + 1)
                           .arg(c.path.size())
                           .arg(kMaxText));
                break;
            }
            const QString place = where + QStringLiteral("の位置");
            const QString size = where + QStringLiteral("の大きさ");
            c.rect = QRectF(r.number(o, "left", place, -kMaxPosition, kMaxPosition),
                            r.number(o, "top", place, -kMaxPosition, kMaxPosition),
                            r.number(o, "width", size, 1, maxCellSide),
                            r.number(o, "height", size, 1, maxCellSide));
            // Run only on clean numbers, so a failed width (returned as 0) is not also reported as
            // a size problem.
            if (!r.failed()) r.cellSize(c.rect.size(), where);
            c.borderStyle = r.whole(o, "border", where + QStringLiteral("の枠"), 0, 1);
            c.stretch = r.flag(o, "stretch", where);
            // The natural size may be 0 and has its own bound of 1e9, separate from the cell
            // bounds.
            c.natural = QSizeF(r.number(o, "naturalWidth", size, 0, 1e9),
                               r.number(o, "naturalHeight", size, 0, 1e9));
            if (o.contains(QLatin1String("caption"))) {
                c.hasCaption = true;
                c.caption = r.label(r.object(o, "caption", where + QStringLiteral("の見出し")),
                                    where + QStringLiteral("の見出し"));
            }
        }
        // Removed cells are pushed too, keeping s.cells[i] as cell number i + 1 for readStacking.
        s.cells.push_back(std::move(c));
    }
    // Reached without failure only when the loop read all maxid cells, so back() has an element
    // whenever maxid > 0.
    if (!r.failed() && s.maxid > 0 && s.cells.back().removed)
        r.fail(QStringLiteral("最後の番号の写真がありません。"));
    // Without the key the stacking stays empty, and sheetToJson then leaves it out again when
    // saving.
    if (!r.failed() && root.contains(QLatin1String("stacking")))
        s.stacking = readStacking(r, root, s);
    // On failure out.sheet stays empty and only the first problem is reported.
    if (r.failed()) {
        out.problem = r.problem;
        return out;
    }
    out.sheet = std::move(s);
    return out;
}

SheetFileRead readSheetFile(const QString& path)
{
    SheetFileRead out;
    // The size limit is passed to the read itself, so an oversized file is refused as TooLarge
    // rather than fully loaded.
    const FileBytes file = readRegularFile(path, kMaxSheetFileBytes);
    switch (file.fault) {
        case ReadFault::None:
            // The absolute path gives sheetFromJson a folder for relative picture paths that does
            // not depend on the current directory.
            return sheetFromJson(file.bytes, QFileInfo(path).absoluteFilePath());
        case ReadFault::NotRegular:
            out.problem = QStringLiteral("通常のファイルではありません。");
            break;
        case ReadFault::TooLarge:
            out.problem = QStringLiteral("ファイルが大きすぎます。");
            break;
        case ReadFault::OutOfMemory:
            out.problem = QStringLiteral("メモリが足りません。");
            break;
        // A missing file and an unreadable one get the same message.
        case ReadFault::NotFound:
        case ReadFault::Unreadable:
            out.problem = QStringLiteral("ファイルを開けません。");
            break;
    }
    return out;
}

}  // namespace kumi
