#include "sheet/engine.h"

#include "core/appstate.h"
#include "sheet/captions.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace kumi {

namespace {

// The sheet window's outer width as it is built, which the title is centred in.
constexpr double kSheetWindowWidth = 10020;
constexpr double kTitleTop = 50;
// The canvas grows past the screen once a cell's top comes this near its bottom.
constexpr double kCanvasReach = 8000;
constexpr double kCanvasBelow = 1000;

// A label's room around its text in pixels: a framed one more for its frame.
QMargins labelMargins(int borderStyle)
{
    return borderStyle == 1 ? QMargins(2, 1, 2, 1) : QMargins(1, 0, 1, 0);
}

// A paint device of the sheet's grid, 96 dots an inch, for measuring text whatever the screen.
const QImage& gridDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return device;
}

QSize labelPixels(const LabelSnapshot& label, bool clickableWhenEmpty)
{
    const QFontMetrics metrics(QFont(labelFont(label), &gridDevice()));
    const QMargins m = labelMargins(label.borderStyle);
    const int horizontal = m.left() + m.right();
    const int vertical = m.top() + m.bottom();
    // Laid out as a label lays out its plain text: at most 2000 pixels wide, lines broken only
    // where the text breaks them.
    const QRect text =
        metrics.boundingRect(0, 0, 2000 - horizontal, 2000, Qt::AlignLeft, label.text);
    QSize size(text.width() + horizontal, text.height() + vertical);
    if (clickableWhenEmpty && label.text.isEmpty()) {
        size.setWidth(
            std::max(size.width(), metrics.horizontalAdvance(QChar(0x3000)) + horizontal));
        size.setHeight(std::max(size.height(), metrics.height() + vertical));
    }
    return size;
}

}  // namespace

QSizeF sheetScreen(const Display& display)
{
    return QSizeF(roundHalfEven(display.widthPx * display.devicePixelRatio),
                  roundHalfEven(display.heightPx * display.devicePixelRatio)) *
           kSheetTwipsPerPixel;
}

QSizeF cellSizeTwips(const CellRule& rule, double ratio)
{
    const double width = rule.kankaku == 0 ? rule.height / ratio : rule.width;
    return {width, rule.height};
}

QString captionFor(int labelno, const SheetPicture& picture, int n)
{
    switch (labelno) {
        case 1:
            return picture.name;
        case 2:
            return picture.path;
        case 3:
            return picture.modified;
        case 4:
            return sizeCaption(std::max<qint64>(0, picture.bytes));
        case 5:
            return QStringLiteral("  N0. ") + QString::number(n);
        default:
            return {};
    }
}

QFont labelFont(const LabelSnapshot& label)
{
    QFont font(label.face);
    if (label.pointSize > 0) font.setPointSizeF(label.pointSize);
    font.setBold(label.bold);
    font.setItalic(label.italic);
    return font;
}

QSizeF labelSize(const LabelSnapshot& label, bool clickableWhenEmpty)
{
    return QSizeF(labelPixels(label, clickableWhenEmpty)) * kSheetTwipsPerPixel;
}

void fitLabel(LabelSnapshot& label, bool clickableWhenEmpty)
{
    label.rect.setSize(labelSize(label, clickableWhenEmpty));
}

void fitLabels(SheetSnapshot& sheet)
{
    fitLabel(sheet.title, true);
    fitLabel(sheet.captionTemplate);
    for (CellSnapshot& c : sheet.cells)
        if (!c.removed && c.hasCaption) fitLabel(c.caption);
}

LabelSnapshot defaultLabel(const QString& face, double pointSize, bool bold)
{
    const QPalette palette = QGuiApplication::palette();
    LabelSnapshot label;
    label.opaque = true;
    label.background = palette.color(QPalette::Button);
    label.foreground = palette.color(QPalette::WindowText);
    label.face = face;
    label.pointSize = pointSize;
    label.bold = bold;
    return label;
}

SheetSnapshot blankSheet(double screenWidth, double screenHeight)
{
    const QString gothic = QStringLiteral("ＭＳ ゴシック");
    SheetSnapshot sheet;
    sheet.canvas = QRectF(0, 0, screenWidth, screenHeight);
    sheet.canvasColour = QGuiApplication::palette().color(QPalette::Button);
    sheet.windowColour = sheet.canvasColour;
    sheet.sw = screenWidth;

    sheet.title = defaultLabel(gothic, 18, true);
    sheet.title.text = QStringLiteral("アルバム一覧表示");
    fitLabel(sheet.title, true);
    sheet.title.rect.moveTo(roundHalfEven((kSheetWindowWidth - sheet.title.rect.width()) / 2),
                            kTitleTop);

    sheet.cellTemplateBorder = 1;
    sheet.captionTemplate = defaultLabel(gothic, 9.75, false);
    sheet.captionTemplate.text = QStringLiteral("Label1");
    sheet.captionTemplate.borderStyle = 1;
    fitLabel(sheet.captionTemplate);
    return sheet;
}

QRectF cellTemplateRect(double topMargin)
{
    return QRectF(15, topMargin, 75, 1095);
}

int placePicture(SheetSnapshot& sheet, const LayoutOptions& o, const SheetPicture& picture)
{
    const int n = sheet.maxid + 1;
    const QRectF templ = cellTemplateRect(o.topMargin);
    const CellSnapshot* before = sheet.cell(n - 1);
    const QRectF previous = before && !before->removed ? before->rect : templ;

    const QSizeF size = cellSizeTwips(o.rule, picture.natural.height() / picture.natural.width());
    const double width = std::max(0.0, size.width());
    const double height = std::max(0.0, size.height());
    double left = previous.left() + previous.width() + o.columnGap;
    const bool rowBreak = left + width > o.sw;
    if (rowBreak) left = templ.left() + templ.width() + o.columnGap;
    const double previousBottom = previous.top() + previous.height();
    if (previousBottom >= sheet.maxtop) sheet.maxtop = previousBottom;
    const double top = rowBreak ? sheet.maxtop + o.rowGap : previous.top();

    if (sheet.stacking.empty()) sheet.stacking = sheet.cellsBottomToTop();
    sheet.maxid = int16_t(n);
    sheet.cells.resize(size_t(n));
    CellSnapshot& c = sheet.cells[size_t(n - 1)];
    c = CellSnapshot{};
    c.removed = false;
    c.path = picture.path;
    c.rect = QRectF(left, top, width, height);
    c.borderStyle = sheet.cellTemplateBorder;
    c.stretch = true;
    c.bitmap = picture.bitmap;
    c.natural = picture.natural;
    // The newest cell lies on top of the others.
    std::erase(sheet.stacking, n);
    sheet.stacking.push_back(n);

    sheet.canvas.setHeight(std::max(0.0, top + kCanvasReach > o.screenHeight
                                             ? top + kCanvasBelow + o.rule.height
                                             : o.screenHeight - kCanvasBelow));

    if (o.labelno != 0) {
        c.hasCaption = true;
        c.caption = sheet.captionTemplate;
        c.caption.text = captionFor(o.labelno, picture, n);
        c.caption.rect.moveTo(left + o.captionOffsetX, top + o.captionOffsetY);
        c.caption.visible = true;
        fitLabel(c.caption);
        if (o.captionShowsTitle) sheet.title.visible = true;
    }
    return n;
}

int layOut(SheetSnapshot& sheet, const LayoutOptions& options,
           const std::vector<SheetPicture>& pictures)
{
    int placed = 0;
    for (const SheetPicture& picture : pictures) {
        if (sheet.maxid >= AppState::kMaxCells) break;
        placePicture(sheet, options, picture);
        ++placed;
    }
    return placed;
}

void moveCell(SheetSnapshot& sheet, int n, QPointF by)
{
    if (n < 1 || n > int(sheet.cells.size())) return;
    CellSnapshot& c = sheet.cells[size_t(n - 1)];
    if (c.removed) return;
    c.rect.translate(by);
    if (c.hasCaption) c.caption.rect.translate(by);
}

void bringCellToTop(SheetSnapshot& sheet, int n)
{
    const CellSnapshot* c = sheet.cell(n);
    if (!c || c->removed) return;
    if (sheet.stacking.empty()) sheet.stacking = sheet.cellsBottomToTop();
    std::erase(sheet.stacking, n);
    sheet.stacking.push_back(n);
}

void removeCell(SheetSnapshot& sheet, int n)
{
    if (n < 1 || n > int(sheet.cells.size())) return;
    sheet.cells[size_t(n - 1)] = CellSnapshot{};
    std::erase(sheet.stacking, n);
}

void clearCells(SheetSnapshot& sheet)
{
    sheet.cells.clear();
    sheet.stacking.clear();
    sheet.maxid = 0;
    sheet.maxtop = 0;
    sheet.title.visible = false;
    sheet.patternFile.clear();
}

void setCaptionText(SheetSnapshot& sheet, int n, const QString& text)
{
    if (n < 1 || n > int(sheet.cells.size())) return;
    CellSnapshot& c = sheet.cells[size_t(n - 1)];
    if (c.removed || !c.hasCaption) return;
    c.caption.text = text;
    fitLabel(c.caption);
}

void setTitleText(SheetSnapshot& sheet, const QString& text)
{
    sheet.title.text = text;
    fitLabel(sheet.title, true);
}

void restyleCaptions(SheetSnapshot& sheet, const std::function<void(LabelSnapshot&)>& change)
{
    change(sheet.captionTemplate);
    fitLabel(sheet.captionTemplate);
    for (CellSnapshot& c : sheet.cells) {
        if (c.removed || !c.hasCaption) continue;
        change(c.caption);
        fitLabel(c.caption);
    }
}

void restyleTitle(SheetSnapshot& sheet, const std::function<void(LabelSnapshot&)>& change)
{
    change(sheet.title);
    fitLabel(sheet.title, true);
}

}  // namespace kumi
