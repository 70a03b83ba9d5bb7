#pragma once

#include <QColor>
#include <QObject>

namespace kumi {

// What other windows take over from the sheet's looks: the sheet window's colour, which is the
// viewer's background too, and the frame of pictures, which the viewer's picture has as well. The
// sheet sets them; a window that follows them reads them when it is built and hears each change,
// so the sheet needs to know nothing of who follows.
class SheetLook : public QObject {
    Q_OBJECT
public:
    // Invalid until a colour is chosen: the windows keep their own.
    QColor windowColour() const { return windowColour_; }
    void setWindowColour(const QColor& colour);

    int pictureFrame() const { return pictureFrame_; }  // 0 none, 1 a single-line frame
    void setPictureFrame(int style);

signals:
    void windowColourChanged(const QColor& colour);
    void pictureFrameChanged(int style);

private:
    QColor windowColour_;
    int pictureFrame_ = 1;
};

}  // namespace kumi
