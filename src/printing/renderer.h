#pragma once

#include "sheet/snapshot.h"

#include <QFont>
#include <QImage>
#include <QMap>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;

namespace kumi {

class OutputPictures;

// Told before each picture is drawn: how many pictures have been drawn so far, how many there
// are, and the file of the one coming. False stops the drawing.
using RenderProgress = std::function<bool(int done, int total, const QString& path)>;

// The album sheet drawn as a scene from a snapshot, at any scale: the canvas with its colour and
// tiled pattern, the title, every cell decoded from its original file at the size it takes in
// the output, the cells' frames and the captions. Lengths of the sheet are twips; the output is
// in the device units of the painter given (pixels of a picture, dots of a PDF page or printer).
class SheetRenderer {
public:
    // `patternPath`: the pattern file tiled over the canvas (empty: none). `screenFontDpi`: the
    // dots per inch the sheet window's fonts are measured in, so text keeps its size.
    SheetRenderer(SheetSnapshot sheet, const QString& patternPath, double screenFontDpi);

    QSizeF sizeTwips() const { return sheet_.canvas.size(); }
    const SheetSnapshot& sheet() const { return sheet_; }
    // The font `label` is drawn in, at `pointSize`.
    static QFont labelFont(const LabelSnapshot& label, double pointSize);
    // Calls `draw` with every label the sheet draws: the title and the captions shown.
    void forEachLabel(const std::function<void(const LabelSnapshot&)>& draw) const;
    // The whole canvas in device units at `scale` device units per twip.
    static QSize outputSize(QSizeF twips, double scale);
    int pictureCount() const;

    // Draws the part `area` of the output (device units) with the canvas's corner at `origin`.
    // Pictures reaching below `area` are kept for the next call, so a picture drawn in bands is
    // decoded once. False when `progress` stopped it.
    bool render(QPainter& painter, double scale, QPointF origin, const QRect& area,
                const RenderProgress& progress = {});

    // The pictures whose file was missing or had changed since the layout: drawn from the
    // bitmap the cell holds instead.
    QStringList fellBack() const { return fellBack_; }
    // Forgets the pictures kept for the next band (before a page at another place).
    void forgetKept() { kept_.clear(); }
    // For devices without transparency: a transparent picture is drawn as an opaque one, over
    // the canvas's colour and pattern where it lies.
    void setOpaquePictures(bool opaque) { opaquePictures_ = opaque; }
    // Pictures already decoded at the size they are drawn, taken from `ready` instead of being
    // decoded again (null: none).
    void takePicturesFrom(OutputPictures* ready) { ready_ = ready; }

private:
    struct Decoded {
        QImage image;
        bool fellBack = false;
    };
    void drawPattern(QPainter& p, double scale, QPointF origin, const QRect& area);
    QImage overCanvas(const QImage& picture, const QRect& at, double scale, QPointF origin);
    void drawLabel(QPainter& p, const LabelSnapshot& label, double scale, QPointF origin);
    static Decoded decode(const CellSnapshot& cell, QSize size, OutputPictures* ready);

    SheetSnapshot sheet_;
    QString patternPath_;
    double screenFontDpi_;
    QImage pattern_;
    QSize patternPixels_;
    QSize patternHimetric_;
    bool patternLoaded_ = false;
    bool opaquePictures_ = false;
    OutputPictures* ready_ = nullptr;
    QMap<int, QImage> kept_;  // pictures reaching into the next band, by number
    QStringList fellBack_;
    int drawn_ = 0;
};

// A renderer of `sheet`, a snapshot of the program's sheet, with the pattern and fonts it has.
SheetRenderer rendererForSheet(Context& ctx, const SheetSnapshot& sheet);

}  // namespace kumi
