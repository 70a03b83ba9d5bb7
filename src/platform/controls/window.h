#pragma once

#include "platform/controls/picturebox.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;

namespace kumi {

// A top-level window of the program. It sees key presses before its controls (each press is
// reported by keyDown, then goes on to the control as usual), reports the close box as
// closeRequested (the window registry decides what unloading means), and can keep what is drawn
// on its own surface.
class Window : public QWidget {
    Q_OBJECT
public:
    explicit Window(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
    ~Window() override;

    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return background_; }

    KeptDrawing& drawing() { return drawing_; }
    void drawPicture(const QImage& picture, QPoint at);
    void clearDrawing();

    Q_INVOKABLE void acceptDrop(QWidget* source, QPoint pos) { emit dropped(source, pos); }

    // Lets the registry close the window without asking.
    void closeWithoutAsking();

    // Keeps the window's outer size, frame included, at what it is now with the assumed frame
    // (units.h). Window managers draw frames of their own size, known only once the window is
    // shown: from then on the client area is what the reported frame leaves inside that outer
    // size, and the window cannot be resized.
    void keepOuterSize();

    // Escape pressed in the window (and not taken by a control, as an open list takes it)
    // closes it as its close box does.
    void setClosesOnEscape(bool on) { closesOnEscape_ = on; }

signals:
    void keyDown(int keyCode, int shift);
    void closeRequested();
    void dropped(QWidget* source, QPoint pos);
    void mousePressed(int button, int shift, QPoint pos);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fitOuterSize();

    QColor background_;
    KeptDrawing drawing_;
    bool closingQuietly_ = false;
    bool closesOnEscape_ = false;
    QSize outer_;  // kept by keepOuterSize, in pixels
};

// Window states as the handlers set them: normal (neither minimised nor maximised),
// maximised, minimised.
void setNormalState(QWidget* window);
void maximise(QWidget* window);
void minimise(QWidget* window);

// Key preview for a top-level widget: `onKey` (Windows key code, shift state) sees every key press
// meant for the window or one of its controls before they do; the press then goes on as usual.
class KeyPreview : public QObject {
public:
    KeyPreview(QWidget* window, std::function<void(int, int)> onKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<void(int, int)> onKey_;
    // The press last reported and where: its parents see the same event after the control.
    QPointer<QWidget> lastTarget_;
    const QKeyEvent* lastPress_ = nullptr;
    quint64 lastTimestamp_ = 0;
};

}  // namespace kumi
