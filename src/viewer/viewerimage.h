#pragma once

#include "platform/controls/imagebox.h"
#include "viewer/picturesource.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <optional>

namespace kumi {

// The viewer's picture control. Like any image control it holds a picture, stretched over the
// control or, with stretch off, at the picture's own size. A picture from a file is decoded only
// to the size it is drawn at, so the control may hold fewer pixels than the picture has; it then
// still takes the picture's own size with stretch off, and whenever it is drawn larger than the
// pixels it holds (a right-drag, a larger size mode, actual size) it decodes the file again at
// the larger size in the background and puts the sharper pixels up when they come.
class ViewerImage : public ImageBox {
    Q_OBJECT
public:
    explicit ViewerImage(QWidget* parent = nullptr);

    // Where the control decodes its pictures again.
    void setPictureSource(PictureSource* source) { source_ = source; }

    // Puts up a picture decoded for the viewer.
    void setDecodedPicture(const ViewerPicture& picture);
    // The held picture as decoded from its file; empty when the control holds no such picture
    // (nothing yet, or a picture pasted from the clipboard).
    std::optional<ViewerPicture> decodedPicture() const;

    // True while more pixels for the shown size are being decoded.
    bool isSharpening() const;
    // Waits, with the events running, until the picture has the pixels its shown size needs (or
    // can have no more), and is the picture itself rather than a stand-in: for what copies the
    // screen.
    void waitUntilSharp();
    // True while the control shows a stand-in for its picture.
    bool showsPreview() const { return holdsDecoded() && decoded_->preview; }

protected:
    QSize ownPictureSize() const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool holdsDecoded() const;
    // The pixels the picture should have for its size on the screen, no more than its own.
    QSize pixelsWanted() const;
    void sharpen();
    void takeSharperPicture();

    PictureSource* source_ = nullptr;
    std::optional<ViewerPicture> decoded_;
    qint64 decodedKey_ = 0;  // cache key of the image decoded_ holds
    QTimer sharpenCheck_;    // looks once the events that resize the control have run
    QFutureWatcher<ViewerPicture> sharpening_;
    qint64 sharpeningFor_ = 0;  // cache key of the picture being sharpened
    QSize sharpeningTo_;
    QPixmap scaled_;  // the picture at the control's size, made once per picture and size
    qint64 scaledFor_ = 0;
};

}  // namespace kumi
