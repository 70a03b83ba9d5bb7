#include "sheet/form2.h"

#include "core/context.h"
#include "core/forms.h"
#include "core/lifecycle.h"
#include "sheet/engine.h"
#include "sheet/sheetwindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

namespace kumi {

Form2::Form2(Context& ctx) : ctx_(ctx)
{
    const Display& d = ctx.display;
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral(" 組写真"));
    QFont sheetFont(QStringLiteral("ＭＳ ゴシック"));
    sheetFont.setPointSizeF(9.75);
    setFont(sheetFont);
    d.setWindowWidth(this, 10020);
    d.setWindowHeight(this, 8415);

    Picture1 = new PictureBox(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAccessibleName(QStringLiteral("組写真台紙"));

    auto* cellTemplate = new ImageBox(Picture1);
    cellTemplate->setObjectName(QStringLiteral("Imagex(0)"));
    cellTemplate->setStretch(true);
    d.move(cellTemplate, 15, 0);
    d.resize(cellTemplate, 75, 1095);
    Imagex.setTemplate(cellTemplate);

    auto* captionTemplate = new Caption(QStringLiteral("Label1"), Picture1);
    captionTemplate->setObjectName(QStringLiteral("Labelx(0)"));
    Labelx.setTemplate(captionTemplate);

    Label1 = new Caption(QStringLiteral("アルバム一覧表示"), Picture1);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont titleFont(QStringLiteral("ＭＳ ゴシック"));
    titleFont.setPointSizeF(18);
    titleFont.setBold(true);
    Label1->setFont(titleFont);
    Label1->setAutoSize(true);
    Label1->setClickableWhenEmpty(true);

    Text1 = new EditBox(Picture1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(QStringLiteral("見出し編集"));
    d.resize(Text1, 2055, 285);

    Text2 = new EditBox(Picture1);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setAccessibleName(QStringLiteral("題名編集"));
    QFont editorFont(QStringLiteral("ＭＳ ゴシック"));
    editorFont.setPointSizeF(15.75);
    editorFont.setBold(true);
    Text2->setFont(editorFont);
    d.resize(Text2, 3855, 495);

    Image1 = new ImageBox(Picture1);
    Image1->setObjectName(QStringLiteral("Image1"));
    d.resize(Image1, 375, 375);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);

    const QSizeF screen = sheetScreen(d);
    sheet = blankSheet(screen.width(), screen.height());

    connect(this, &Window::keyDown, this, [&ctx](int key, int) { onWindowKey(ctx, key); });
    qApp->installEventFilter(this);
    wireSheetWindow(ctx, *this);
}

bool Form2::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel is met on its way to the control under the pointer, whichever it is: a caption
    // passes no mouse event on to the canvas behind it, and no control here uses the wheel.
    if (event->type() != QEvent::Wheel || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != this)
        return false;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    // Ctrl and Alt with the wheel are left for other uses.
    if (wheel->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    onSheetWheel(ctx_, wheel->angleDelta(), wheel->pixelDelta(),
                 wheel->modifiers() & Qt::ShiftModifier);
    return true;
}

void Form2::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if (held == Qt::NoModifier && onSheetScrollKey(ctx_, event->key())) {
        event->accept();
        return;
    }
    Window::keyPressEvent(event);
}

Form2* Forms::form2()
{
    return touch<Form2>(2);
}

}  // namespace kumi
