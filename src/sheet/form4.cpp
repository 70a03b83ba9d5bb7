#include "sheet/form4.h"

#include "core/context.h"
#include "sheet/background.h"

#include <QMouseEvent>

namespace kumi {

Form4::Form4(Context& ctx)
    : Window(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    const Display& d = ctx.display;
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("背景色指定"));
    QFont windowFont(QStringLiteral("ＭＳ ゴシック"));
    windowFont.setPointSizeF(9.75);
    setFont(windowFont);
    setBackgroundColor(QColor(192, 192, 192));

    auto* first = new Caption(QString(), this);
    first->setObjectName(QStringLiteral("Labelx(0)"));
    first->setAccessibleName(QStringLiteral("色見本 0"));
    first->setAutoSize(false);
    first->setBackgroundColor(QColor(255, 128, 128));
    d.move(first, 120, 240);
    d.resize(first, 280, 240);
    Labelx.setTemplate(first);

    Picture1 = new PictureBox(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAccessibleName(QStringLiteral("カラーパレット"));
    Picture1->setBorderStyle(1);
    d.move(Picture1, 120, 2160);
    d.resize(Picture1, 5295, 1095);
    // The window holds everything it draws, the whole palette box with its darkest rows and the
    // strip below the picture, with the swatches' left margin kept on the right and below too.
    const QRect box = Picture1->geometry();
    resize(box.right() + 1 + box.left(), box.bottom() + 1 + d.toPixelsY(120));

    loadColourWindow(ctx, *this);
    // Escape closes the window without a pick, as its close box does.
    setClosesOnEscape(true);

    connect(Picture1, &PictureBox::mousePressed, this,
            [&ctx](int, int, QPoint pos) { onPalettePressed(ctx, pos); });
    connect(Picture1, &PictureBox::mouseReleased, this, [this, &ctx](int button, int, QPoint pos) {
        if (button == 1 && Picture1->rect().contains(pos)) onPaletteClicked(ctx);
    });
    connect(this, &Form4::clicked, this, [&ctx] { onColourWindowClicked(ctx); });
}

void Form4::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    Window::mousePressEvent(event);
}

void Form4::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) emit clicked();
}

}  // namespace kumi
