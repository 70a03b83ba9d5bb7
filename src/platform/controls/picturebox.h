#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <map>
#include <tuple>
#include <vector>

namespace kumi {

// What a window or picture box keeps of what is drawn on it, painted under its children. It is a
// list of pictures at places rather than one big bitmap: a sheet three screens wide tiled with a
// small pattern costs one shared tile and a list of positions, not hundreds of megabytes. An
// opaque picture drawn exactly over an earlier one replaces it, so tiling the same grid again
// does not grow the list. Drawing while keeping is off goes nowhere.
class KeptDrawing {
public:
    void setKeeping(bool on) { keeping_ = on; }
    bool keeping() const { return keeping_; }
    // Draws a picture at its own size with its top-left corner at `at` (pixels).
    void drawPicture(const QImage& picture, QPoint at);
    void clear();
    bool isEmpty() const { return live_ == 0; }
    // Paints the pictures that meet `area`.
    void paint(QPainter& p, const QRect& area) const;

private:
    struct Piece {
        QImage picture;
        QRect rect;
    };
    std::vector<Piece> pieces_;
    std::map<std::tuple<int, int, int, int>, size_t> byRect_;
    size_t live_ = 0;
    bool keeping_ = true;
};

// A picture box: a surface with a background colour and a kept drawing, usually holding other
// controls. Mouse events as in ImageBox.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return background_; }
    void setBorderStyle(int style);

    KeptDrawing& drawing() { return drawing_; }
    const KeptDrawing& drawing() const { return drawing_; }
    void drawPicture(const QImage& picture, QPoint at);
    void clearDrawing();

    // What the box shows right now: background, kept drawing and children.
    QImage snapshot();

    Q_INVOKABLE void acceptDrop(QWidget* source, QPoint pos) { emit dropped(source, pos); }

signals:
    void mousePressed(int button, int shift, QPoint pos);
    void mouseMoved(int buttons, int shift, QPoint pos);
    void mouseReleased(int button, int shift, QPoint pos);
    void dropped(QWidget* source, QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor background_;
    int borderStyle_ = 0;
    KeptDrawing drawing_;
};

}  // namespace kumi
