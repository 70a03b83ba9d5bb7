#include "platform/controls/caption.h"

#include "platform/controls/frame.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kumi {

Caption::Caption(const QString& text, QWidget* parent)
    : QLabel(text, parent), background_(QApplication::palette().color(QPalette::Button))
{
    setTextFormat(Qt::PlainText);
    // A label answers its own clicks; a press on it is never a press on what lies behind it
    // (the sheet canvas would start a drag).
    setAttribute(Qt::WA_NoMousePropagation);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    applyLook();
    fit();
}

void Caption::setCaption(const QString& text)
{
    setText(text);
    fit();
    emit captionChanged(text);
}

void Caption::setAutoSize(bool on)
{
    autoSize_ = on;
    fit();
}

void Caption::setClickableWhenEmpty(bool on)
{
    clickableWhenEmpty_ = on;
    fit();
}

void Caption::setBorderStyle(int style)
{
    borderStyle_ = style;
    applyLook();
    fit();
}

void Caption::setOpaque(bool on)
{
    opaque_ = on;
    applyLook();
}

void Caption::setBackgroundColor(const QColor& color)
{
    background_ = color;
    applyLook();
}

void Caption::setPointSize(double points)
{
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
    fit();
}

Caption* Caption::createCopy() const
{
    auto* copy = new Caption(QString(), parentWidget());
    copy->hide();
    copy->setFont(font());
    copy->autoSize_ = autoSize_;
    copy->borderStyle_ = borderStyle_;
    copy->opaque_ = opaque_;
    copy->background_ = background_;
    copy->applyLook();
    copy->setText(text());
    copy->fit();
    return copy;
}

void Caption::applyLook()
{
    setAutoFillBackground(opaque_);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background_);
    setPalette(pal);
    setContentsMargins(borderStyle_ == 1 ? QMargins(2, 1, 2, 1) : QMargins(1, 0, 1, 0));
    update();
}

void Caption::fit()
{
    if (!autoSize_) return;
    QSize size = sizeHint();
    if (clickableWhenEmpty_ && text().isEmpty()) {
        const QMargins m = contentsMargins();
        size.setWidth(std::max(
            size.width(), fontMetrics().horizontalAdvance(QChar(0x3000)) + m.left() + m.right()));
        size.setHeight(std::max(size.height(), fontMetrics().height() + m.top() + m.bottom()));
    }
    resize(size);
}

void Caption::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) fit();
}

void Caption::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (borderStyle_ == 1) {
        QPainter p(this);
        drawSingleFrame(p, *this);
    }
}

void Caption::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void Caption::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click) emit clicked();
}

std::optional<QSize> captionPastLimit(const QString& text, const QFont& font, int limit)
{
    // Line by line and a few letters at a time, stopping at the limit.
    constexpr qsizetype kPiece = 64;
    const QFontMetricsF metrics(font);
    const QRegularExpression lineBreak(QStringLiteral("[\\n\\x{2028}\\x{2029}]"));
    double widest = 0, height = 0;
    const auto past = [&] { return QSize(int(std::ceil(widest)), int(std::ceil(height))); };
    for (const QString& line : text.split(lineBreak)) {
        height += metrics.lineSpacing();
        if (height > limit) return past();
        double width = 0;
        for (qsizetype at = 0; at < line.size(); at += kPiece) {
            width += metrics.horizontalAdvance(line.mid(at, kPiece));
            widest = std::max(widest, width);
            if (width > limit) return past();
        }
    }
    return std::nullopt;
}

void Caption::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}

}  // namespace kumi
