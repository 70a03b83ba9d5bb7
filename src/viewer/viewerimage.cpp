#include "viewer/viewerimage.h"

#include <QPainter>

namespace kumi {

void ViewerImage::setPreparedView(const QImage& shown)
{
    prepared_ = shown;
    preparedFor_ = picture().cacheKey();
    update();
}

void ViewerImage::paintEvent(QPaintEvent* event)
{
    const bool usable = !prepared_.isNull() && stretch() && hasPicture() &&
                        preparedFor_ == picture().cacheKey() && prepared_.size() == size();
    if (!usable) {
        // A new picture or size makes the copy useless for good.
        if (!prepared_.isNull() && preparedFor_ != picture().cacheKey()) prepared_ = QImage();
        ImageBox::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.drawImage(0, 0, prepared_);
    if (borderStyle() == 1) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace kumi
