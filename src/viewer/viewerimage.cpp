#include "viewer/viewerimage.h"

#include "platform/controls/frame.h"

#include <QPainter>
#include <QPointer>

namespace kumi {

ViewerImage::ViewerImage(QWidget* parent) : ImageBox(parent)
{
    sharpenCheck_.setSingleShot(true);
    sharpenCheck_.setInterval(0);
    connect(&sharpenCheck_, &QTimer::timeout, this, &ViewerImage::sharpen);
    connect(&sharpening_, &QFutureWatcherBase::finished, this, &ViewerImage::takeSharperPicture);
}

bool ViewerImage::holdsDecoded() const
{
    return decoded_ && decodedKey_ == picture().cacheKey() && hasPicture();
}

void ViewerImage::setDecodedPicture(const ViewerPicture& picture)
{
    // The own size must be known before the control takes it.
    decoded_ = picture;
    decodedKey_ = picture.result.picture.image.cacheKey();
    setPicture(picture.result.picture.image);
    sharpenCheck_.start();
}

std::optional<ViewerPicture> ViewerImage::decodedPicture() const
{
    if (!holdsDecoded()) return std::nullopt;
    return decoded_;
}

QSize ViewerImage::ownPictureSize() const
{
    if (holdsDecoded() && decoded_->isReduced()) return decoded_->result.picture.pixels;
    return picture().size();
}

QSize ViewerImage::pixelsWanted() const
{
    const QSize own = ownPictureSize();
    return (stretch() ? size() : own).boundedTo(own);
}

void ViewerImage::resizeEvent(QResizeEvent* event)
{
    ImageBox::resizeEvent(event);
    sharpenCheck_.start();
}

void ViewerImage::sharpen()
{
    // A stand-in is replaced by the picture the step or open command is reading.
    if (!source_ || !holdsDecoded() || !decoded_->isReduced() || decoded_->preview) return;
    const QSize held = picture().size();
    const QSize wanted = pixelsWanted();
    if (wanted.width() <= held.width() && wanted.height() <= held.height()) return;
    if (sharpening_.isRunning() && sharpeningFor_ == decodedKey_ && sharpeningTo_ == wanted) return;
    sharpeningFor_ = decodedKey_;
    sharpeningTo_ = wanted;
    const bool whole = wanted == decoded_->result.picture.pixels;
    sharpening_.setFuture(source_->decode({decoded_->request.path, whole ? QSize() : wanted}));
}

void ViewerImage::takeSharperPicture()
{
    const QFuture<ViewerPicture> future = sharpening_.future();
    if (future.isCanceled() || future.resultCount() == 0) return;
    // The picture may have changed meanwhile, or its file: a decode of another file is never
    // put up in its place.
    if (!holdsDecoded() || decodedKey_ != sharpeningFor_) return;
    const ViewerPicture sharper = future.result();
    if (!sharper.result.ok() || sharper.stamp != decoded_->stamp) return;
    const QImage previous = picture();
    setDecodedPicture(sharper);
    if (source_) source_->releaseLater(previous);
}

bool ViewerImage::isSharpening() const
{
    return sharpenCheck_.isActive() ||
           (sharpening_.isRunning() && holdsDecoded() && sharpeningFor_ == decodedKey_);
}

void ViewerImage::waitUntilSharp()
{
    if (source_ && holdsDecoded() && decoded_->preview) {
        // Nothing is taken from a stand-in: the picture it stands for is waited for (the read
        // under way, or a decode of its own) and put up first.
        const qint64 standIn = decodedKey_;
        const QFuture<ViewerPicture> picture = source_->decodeFor(*decoded_);
        const QPointer<ViewerImage> self = this;
        PictureSource::waitFor(picture);
        if (!self || !picture.isFinished() || picture.resultCount() == 0) return;
        const ViewerPicture sharp = picture.result();
        if (!holdsDecoded() || decodedKey_ != standIn || !sharp.result.ok() ||
            sharp.stamp != decoded_->stamp)
            return;
        const QImage previous = this->picture();
        setDecodedPicture(sharp);
        source_->releaseLater(previous);
    }
    if (sharpenCheck_.isActive()) {
        sharpenCheck_.stop();
        sharpen();
    }
    if (!sharpening_.isRunning() || sharpeningFor_ != decodedKey_) return;
    const QFuture<ViewerPicture> future = sharpening_.future();
    const QPointer<ViewerImage> self = this;
    PictureSource::waitFor(future);
    // The watcher tells of the end through the events; take the picture up now.
    if (self && future.isFinished()) takeSharperPicture();
}

void ViewerImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (hasPicture()) {
        // Stretched over the control, or at its own size from the top-left corner.
        const QImage& image = picture();
        const QSize drawn = stretch() ? size() : ownPictureSize();
        if (image.size() == drawn) {
            p.drawImage(0, 0, image);
        } else if (drawn.width() > image.width() && drawn.height() > image.height()) {
            // Enlarged (a stand-in, or pixels still being sharpened): only the part on the
            // screen is drawn, where a copy at the drawn size could be a camera photo's size.
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect(QPoint(0, 0), drawn), image);
        } else {
            if (scaled_.size() != drawn || scaledFor_ != image.cacheKey()) {
                scaled_ = QPixmap::fromImage(
                    image.scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                scaledFor_ = image.cacheKey();
            }
            p.drawPixmap(0, 0, scaled_);
        }
    }
    if (borderStyle() == 1) {
        drawSingleFrame(p, *this);
    }
}

}  // namespace kumi
