#pragma once

#include "platform/controls/caption.h"
#include "platform/controls/controlarray.h"
#include "platform/controls/picturebox.h"
#include "platform/controls/window.h"

namespace kumi {

class Context;

// "背景色指定": 80 colour swatches, the palette picture and the window's free area, each a way to
// pick a colour for the sheet or for the captions and the title. Built afresh at every opening
// (the swatches are made and the numbers and the prompt printed as it is built) and destroyed
// after every pick.
class Form4 : public Window {
    Q_OBJECT
public:
    explicit Form4(Context& ctx);

    ControlArray<Caption> Labelx;  // swatches; Labelx(0), the first, is also the copies' template
    PictureBox* Picture1;          // the palette picture in a framed box

signals:
    // A click on the window itself, outside every swatch and the palette box.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace kumi
