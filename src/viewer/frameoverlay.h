#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

namespace kumi {

// The rubber-band frames the viewer draws while the mouse moves, scales or marks a crop. Each
// frame is a one-pixel rectangle outline drawn with an inverting pen: a pixel under it becomes
// the inverse of (pen colour XOR what the window shows), so drawing the same frame again brings
// the window back. Frames are never taken back one by one; they stay, a trail of outlines, until
// the window is repainted or cleared (wipe()).
//
// The overlay lies over the whole window, passes the mouse through, and keeps only which pixels
// are inverted (an odd number of outlines crosses them); it paints them with a raster XOR over
// whatever the window and its controls have rendered underneath.
class FrameOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kPenColour = 0xA096A0;  // RGB(160, 150, 160)

    explicit FrameOverlay(QWidget* window);

    // An outline between two corners, in this widget's pixels, both corners included.
    void drawFrame(QPoint a, QPoint b);
    void wipe();

    bool isEmpty() const { return inverted_ == 0; }
    bool isInverted(QPoint pixel) const;
    // What the window shows at a pixel that lies under an odd number of outlines.
    static QRgb invertedColour(QRgb under);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void toggle(int x, int y);

    // Black where nothing is drawn; NOT(pen) where a pixel is inverted, which XORed onto the
    // window gives NOT(pen XOR window).
    QImage ink_;
    qint64 inverted_ = 0;
};

}  // namespace kumi
