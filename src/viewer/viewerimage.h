#pragma once

#include "platform/controls/imagebox.h"

#include <QImage>

namespace kumi {

// The viewer's picture control. It holds the picture at its own size like any image control;
// when a slide show has already scaled the next picture to the size it is shown at (on a worker
// thread), the control paints that copy instead of scaling the full picture again.
class ViewerImage : public ImageBox {
    Q_OBJECT
public:
    using ImageBox::ImageBox;

    // `shown` is the current picture already scaled; it is used while the picture is unchanged
    // and the control has exactly its size.
    void setPreparedView(const QImage& shown);
    bool hasPreparedView() const { return !prepared_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage prepared_;
    qint64 preparedFor_ = 0;  // cache key of the picture it was made from
};

}  // namespace kumi
