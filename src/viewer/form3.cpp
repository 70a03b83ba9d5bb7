#include "viewer/form3.h"

#include "core/context.h"
#include "core/forms.h"
#include "viewer/navigation.h"

#include <QMouseEvent>

namespace kumi {

namespace {

// The viewer's labels answer no mouse event: a press on one is no press on the window behind it,
// so it does not step.
class ViewerLabel : public Caption {
public:
    using Caption::Caption;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

Form3::Form3(Context& ctx) : Window(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    const Display& d = ctx.display;
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("１画像拡大表示"));
    setWindowState(Qt::WindowMaximized);

    Image1 = new ViewerImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("拡大画像"));
    Image1->setStretch(true);
    Image1->setPictureSource(ctx.services.viewerPictures.get());
    // Moves without a button matter too: they end a move or a scaling (dragflag back to 0),
    // update the pointer labels and draw the Ctrl frame.
    Image1->setMouseTracking(true);

    auto label = [this, &d](const char* name, const QString& text, double left, double top) {
        Caption* c = new ViewerLabel(text, this);
        c->setObjectName(QLatin1String(name));
        d.move(c, left, top);
        return c;
    };
    Label3 = label("Label3", QStringLiteral("画像NO"), 0, 0);
    Label1 = label("Label1", QStringLiteral("x0"), 120, 120);
    Label2 = label("Label2", QStringLiteral("y0"), 120, 360);
    Label5 = label("Label5", QStringLiteral("x"), 1440, 120);
    Label6 = label("Label6", QStringLiteral("y"), 1440, 360);
    Label9 = label("Label9", QStringLiteral("動作"), 2880, 120);

    // Created last so it stays above the picture and the labels.
    frames = new FrameOverlay(this);

    // The background is the sheet window's colour and the picture's frame that of the sheet's
    // pictures, now and after every change.
    const SheetLook& look = ctx.look;
    if (look.windowColour().isValid()) setBackgroundColor(look.windowColour());
    Image1->setBorderStyle(look.pictureFrame());
    connect(&look, &SheetLook::windowColourChanged, this, &Window::setBackgroundColor);
    connect(&look, &SheetLook::pictureFrameChanged, Image1, &ImageBox::setBorderStyle);

    // Positions arrive in pixels; the handlers work in twips.
    auto twips = [&ctx](QPoint pos) {
        return QPointF(ctx.display.toTwipsX(pos.x()), ctx.display.toTwipsY(pos.y()));
    };
    connect(Image1, &ImageBox::mousePressed, this,
            [&ctx, twips](int button, int shift, QPoint pos) {
                const QPointF p = twips(pos);
                onPicturePress(ctx, button, shift, float(p.x()), float(p.y()));
            });
    connect(Image1, &ImageBox::mouseMoved, this, [&ctx, twips](int buttons, int shift, QPoint pos) {
        const QPointF p = twips(pos);
        onPictureMove(ctx, buttons, shift, float(p.x()), float(p.y()));
    });
    connect(Image1, &ImageBox::mouseReleased, this,
            [&ctx, twips](int button, int shift, QPoint pos) {
                const QPointF p = twips(pos);
                onPictureRelease(ctx, button, shift, float(p.x()), float(p.y()));
            });
    connect(Image1, &ImageBox::dropped, this, [this, &ctx, twips](QWidget* source, QPoint pos) {
        if (source != Image1) return;
        const QPointF p = twips(pos);
        onViewerDrop(ctx, DropTarget::Picture, float(p.x()), float(p.y()));
    });
    connect(this, &Window::dropped, this, [this, &ctx, twips](QWidget* source, QPoint pos) {
        if (source != Image1) return;
        const QPointF p = twips(pos);
        onViewerDrop(ctx, DropTarget::Window, float(p.x()), float(p.y()));
    });
    connect(this, &Window::mousePressed, this, [&ctx, twips](int button, int, QPoint pos) {
        const QPointF p = twips(pos);
        onViewerBackgroundPress(ctx, button, float(p.x()), float(p.y()));
    });
    connect(this, &Window::keyDown, this, [&ctx](int key, int) { onViewerKey(ctx, key); });
}

void Form3::wipeDrawings()
{
    frames->wipe();
    clearDrawing();
}

void Form3::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double-click arrives as this event; the background steps on the
    // first press only.
    event->accept();
}

void Form3::resizeEvent(QResizeEvent* event)
{
    Window::resizeEvent(event);
    frames->resize(size());
}

Form3* Forms::form3()
{
    return touch<Form3>(3);
}

}  // namespace kumi
