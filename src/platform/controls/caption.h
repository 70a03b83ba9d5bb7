#pragma once

#include <QColor>
#include <QLabel>
#include <optional>

namespace kumi {

// A label that sizes itself to its text. It answers click and double-click; mouse events on it
// never reach the control behind it. Setting the caption always raises captionChanged, even
// when the text stays the same, because handlers copy the caption elsewhere on every change.
class Caption : public QLabel {
    Q_OBJECT
public:
    explicit Caption(const QString& text = {}, QWidget* parent = nullptr);

    void setCaption(const QString& text);
    QString caption() const { return text(); }

    void setAutoSize(bool on);
    // Sized to its text and empty, the label keeps the width of one full-width character, so
    // that it can still be clicked.
    void setClickableWhenEmpty(bool on);
    // 0 none, 1 a single-line frame.
    void setBorderStyle(int style);
    int borderStyle() const { return borderStyle_; }
    // Opaque labels fill their background with backgroundColor(); transparent ones show what
    // lies behind them.
    void setOpaque(bool on);
    bool isOpaque() const { return opaque_; }
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return background_; }
    void setPointSize(double points);

    // A new label beside this one with the same look (frame, font, background), hidden.
    Caption* createCopy() const;

    Q_INVOKABLE void acceptDrop(QWidget* source, QPoint pos) { emit dropped(source, pos); }

signals:
    void captionChanged(const QString& text);
    void clicked();
    void doubleClicked();
    void dropped(QWidget* source, QPoint pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A new face or size resizes a label that sizes itself to its text.
    void changeEvent(QEvent* event) override;

private:
    void applyLook();
    void fit();

    bool autoSize_ = true;
    bool clickableWhenEmpty_ = false;
    int borderStyle_ = 0;
    bool opaque_ = true;
    QColor background_;
    bool pressed_ = false;
};

// The size a label of `text` in `font` has grown to when its lines, measured a few letters at
// a time, pass `limit` pixels either way (a long text in large letters would take seconds to lay
// out whole); none when the text is within the limit.
std::optional<QSize> captionPastLimit(const QString& text, const QFont& font, int limit);

}  // namespace kumi
