#include "platform/units.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kumi {

double roundHalfEven(double value)
{
    return std::nearbyint(value);  // the default rounding mode is to nearest, ties to even
}

std::optional<int16_t> toInt16(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    const double r = roundHalfEven(value);
    if (r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return static_cast<int16_t>(r);
}

int16_t toInt16Clamped(double value)
{
    if (std::isnan(value)) return 0;
    const double r = roundHalfEven(value);
    if (r < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    if (r > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(r);
}

Display Display::primary()
{
    Display d;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->geometry().size();
        d.widthPx = size.width();
        d.heightPx = size.height();
        const double dpiX = screen->logicalDotsPerInchX();
        const double dpiY = screen->logicalDotsPerInchY();
        if (dpiX > 0) d.twipsPerPixelX = 1440.0 / dpiX;
        if (dpiY > 0) d.twipsPerPixelY = 1440.0 / dpiY;
    }
    return d;
}

static int clampToInt(double v)
{
    if (!std::isfinite(v)) return 0;
    constexpr double lim = 1 << 24;  // far beyond any widget size Qt accepts
    return static_cast<int>(std::clamp(v, -lim, lim));
}

int Display::toPixelsX(double twips) const { return clampToInt(roundHalfEven(twips / twipsPerPixelX)); }
int Display::toPixelsY(double twips) const { return clampToInt(roundHalfEven(twips / twipsPerPixelY)); }

double Display::left(const QWidget* w) const { return toTwipsX(w->x()); }
double Display::top(const QWidget* w) const { return toTwipsY(w->y()); }
double Display::width(const QWidget* w) const { return toTwipsX(w->width()); }
double Display::height(const QWidget* w) const { return toTwipsY(w->height()); }

void Display::setLeft(QWidget* w, double twips) const { w->move(toPixelsX(twips), w->y()); }
void Display::setTop(QWidget* w, double twips) const { w->move(w->x(), toPixelsY(twips)); }
void Display::setWidth(QWidget* w, double twips) const
{
    w->resize(std::max(0, toPixelsX(twips)), w->height());
}
void Display::setHeight(QWidget* w, double twips) const
{
    w->resize(w->width(), std::max(0, toPixelsY(twips)));
}
void Display::move(QWidget* w, double left, double top) const
{
    w->move(toPixelsX(left), toPixelsY(top));
}
void Display::resize(QWidget* w, double width, double height) const
{
    w->resize(std::max(0, toPixelsX(width)), std::max(0, toPixelsY(height)));
}

double Display::windowLeft(const QWidget* window) const { return toTwipsX(window->pos().x()); }
double Display::windowTop(const QWidget* window) const { return toTwipsY(window->pos().y()); }
double Display::windowWidth(const QWidget* window) const
{
    return toTwipsX(window->width() + kFrameWidthPx);
}
double Display::windowHeight(const QWidget* window) const
{
    return toTwipsY(window->height() + kFrameHeightPx);
}
void Display::setWindowLeft(QWidget* window, double twips) const
{
    window->move(toPixelsX(twips), window->pos().y());
}
void Display::setWindowTop(QWidget* window, double twips) const
{
    window->move(window->pos().x(), toPixelsY(twips));
}
void Display::setWindowWidth(QWidget* window, double twips) const
{
    window->resize(std::max(1, toPixelsX(twips) - kFrameWidthPx), window->height());
}
void Display::setWindowHeight(QWidget* window, double twips) const
{
    window->resize(window->width(), std::max(1, toPixelsY(twips) - kFrameHeightPx));
}

int pixelsToHimetric(int pixels)
{
    return static_cast<int>(roundHalfEven(pixels * 2540.0 / 96.0));
}

QSize pixelsToHimetric(QSize pixels)
{
    return {pixelsToHimetric(pixels.width()), pixelsToHimetric(pixels.height())};
}

}  // namespace kumi
