#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace kumi {

// An image control: holds a picture and shows it stretched to the control's size (stretch on) or
// at the picture's own size, the control taking that size (stretch off). Mouse events report
// the button (1 left, 2 right, 4 middle), the shift state (1 Shift, 2 Ctrl, 4 Alt) and the
// position in pixels relative to the control.
class ImageBox : public QWidget {
    Q_OBJECT
public:
    explicit ImageBox(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    // The picture held, which may have fewer pixels than the control shows (a cell larger than
    // its photo holds the photo's own pixels and stretches them when painted).
    const QImage& picture() const { return picture_; }
    bool hasPicture() const { return !picture_.isNull(); }
    void clearPicture() { setPicture(QImage()); }

    // The picture's own size in HIMETRIC. A cell shows a bitmap rendered at its own size but
    // still answers with the size of the picture file it came from.
    void setNaturalSize(QSizeF himetric) { naturalSize_ = himetric; }
    QSizeF naturalSize() const { return naturalSize_; }

    void setStretch(bool on);
    bool stretch() const { return stretch_; }

    // 0 none, 1 a single-line frame.
    void setBorderStyle(int style);
    int borderStyle() const { return borderStyle_; }

    // A new control beside this one with the same look (frame, stretch), hidden and empty.
    ImageBox* createCopy() const;

    // The platform's drop: a manual drag released over this control.
    Q_INVOKABLE void acceptDrop(QWidget* source, QPoint pos) { emit dropped(source, pos); }

signals:
    void clicked();
    void doubleClicked();
    void mousePressed(int button, int shift, QPoint pos);
    void mouseMoved(int buttons, int shift, QPoint pos);
    void mouseReleased(int button, int shift, QPoint pos);
    void dropped(QWidget* source, QPoint pos);

protected:
    // The size the control takes with stretch off: the held picture's, unless a control that
    // holds fewer pixels than its picture has says otherwise.
    virtual QSize ownPictureSize() const { return picture_.size(); }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitToPicture();

    QImage picture_;
    QSizeF naturalSize_;
    // The picture at the control's size, made once per size when that is no more pixels than the
    // picture has; a control larger than its picture draws the part on show each time instead.
    QPixmap scaled_;
    bool stretch_ = false;
    int borderStyle_ = 0;
    bool pressed_ = false;
};

// Mouse button and shift state numbers of a Qt mouse event.
int buttonNumber(Qt::MouseButton button);
int buttonsNumber(Qt::MouseButtons buttons);
int shiftNumber(Qt::KeyboardModifiers modifiers);

}  // namespace kumi
