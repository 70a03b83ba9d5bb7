#pragma once

#include "platform/controls/caption.h"
#include "platform/controls/controlarray.h"
#include "platform/controls/editbox.h"
#include "platform/controls/imagebox.h"
#include "platform/controls/picturebox.h"
#include "platform/controls/window.h"
#include "sheet/snapshot.h"

#include <QTimer>

namespace kumi {

class Context;

// The album sheet window. The canvas Picture1 carries the cells Imagex(n), their captions
// Labelx(n), the album title Label1 and the two in-place editors, so they all move with it.
class Form2 : public Window {
    Q_OBJECT
public:
    explicit Form2(Context& ctx);

    PictureBox* Picture1;           // the sheet canvas
    ControlArray<ImageBox> Imagex;  // cells; Imagex(0) is the hidden template
    ControlArray<Caption> Labelx;   // captions; Labelx(0) is the hidden template
    Caption* Label1;                // the album title
    EditBox* Text1;                 // caption editor
    EditBox* Text2;                 // title editor
    ImageBox* Image1;
    QTimer* Timer1;  // one-shot move of the window

    // The sheet this window shows (sheet/sheetview.h).
    SheetSnapshot sheet;
protected:
    // The wheel anywhere over the window and the page keys that no control takes scroll the
    // canvas.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Context& ctx_;
};

}  // namespace kumi
