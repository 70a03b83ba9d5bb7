/*
 * Converts between twips, the handlers' unit, and the whole pixels Qt places widgets in, with
 * half-to-even rounding and 16-bit narrowing. Each setter stores the requested twips as a widget
 * property before moving the widget. Each getter returns the stored value only while the widget's
 * pixels still equal what that value rounds to, so twips set and read back survive unchanged,
 * while a widget moved by a layout reports its real place. Top-level windows use their own
 * properties and add a frame.
 */
#include "platform/units.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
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
    // Checked after rounding: 32767.4 rounds to 32767 and fits, while 32767.5 rounds to 32768
    // (even) and is refused.
    if (r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return static_cast<int16_t>(r);
}

int16_t toInt16Clamped(double value)
{
    // NaN becomes 0; infinities fall into the clamps below, -inf to -32768 and +inf to 32767.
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
        // A DPI of 0 or less keeps the default 15 twips per pixel; 96 DPI also gives 1440 / 96 =
        // 15, and 120 DPI gives 12.
        if (dpiX > 0) d.twipsPerPixelX = 1440.0 / dpiX;
        if (dpiY > 0) d.twipsPerPixelY = 1440.0 / dpiY;
        if (screen->devicePixelRatio() > 0) d.devicePixelRatio = screen->devicePixelRatio();
    }
    return d;
}

static int clampToInt(double v)
{
    if (!std::isfinite(v)) return 0;
    constexpr double lim = 1 << 24;  // far beyond any widget size Qt accepts
    return static_cast<int>(std::clamp(v, -lim, lim));
}

int Display::toPixelsX(double twips) const
{
    // At 15 twips per pixel, 37.5 twips gives 2.5 and rounds to 2 pixels; 52.5 gives 3.5 and
    // rounds to 4.
    return clampToInt(roundHalfEven(twips / twipsPerPixelX));
}
int Display::toPixelsY(double twips) const
{
    return clampToInt(roundHalfEven(twips / twipsPerPixelY));
}

namespace {

// Where a lightweight control keeps the twips it was given.
const char* const kLeft = "kumiLeftTwips";
const char* const kTop = "kumiTopTwips";
const char* const kWidth = "kumiWidthTwips";
const char* const kHeight = "kumiHeightTwips";
// The kept twips when they still round to the control's pixels, otherwise the pixels in twips.
double readBack(const QWidget* w, const char* key, int pixels, double twipsPerPixel)
{
    const QVariant kept = w->property(key);
    if (kept.isValid()) {
        const double twips = kept.toDouble();
        // Compared the way toPixels rounds: a stored 100 twips at 15 per pixel (6.67, so 7) is
        // returned while the widget stays at 7 pixels.
        if (roundHalfEven(twips / twipsPerPixel) == pixels) return twips;
    }
    return pixels * twipsPerPixel;
}

void keep(QWidget* w, const char* key, double twips)
{
    w->setProperty(key, twips);
}

}  // namespace

double Display::left(const QWidget* w) const
{
    return readBack(w, kLeft, w->x(), twipsPerPixelX);
}
double Display::top(const QWidget* w) const
{
    return readBack(w, kTop, w->y(), twipsPerPixelY);
}
double Display::width(const QWidget* w) const
{
    return readBack(w, kWidth, w->width(), twipsPerPixelX);
}
double Display::height(const QWidget* w) const
{
    return readBack(w, kHeight, w->height(), twipsPerPixelY);
}

void Display::setLeft(QWidget* w, double twips) const
{
    keep(w, kLeft, twips);
    w->move(toPixelsX(twips), w->y());
}
void Display::setTop(QWidget* w, double twips) const
{
    keep(w, kTop, twips);
    w->move(w->x(), toPixelsY(twips));
}
void Display::setWidth(QWidget* w, double twips) const
{
    // The stored width is never negative, and a negative request gives a zero-pixel widget.
    keep(w, kWidth, std::max(0.0, twips));
    w->resize(std::max(0, toPixelsX(twips)), w->height());
}
void Display::setHeight(QWidget* w, double twips) const
{
    keep(w, kHeight, std::max(0.0, twips));
    w->resize(w->width(), std::max(0, toPixelsY(twips)));
}
void Display::move(QWidget* w, double left, double top) const
{
    keep(w, kLeft, left);
    keep(w, kTop, top);
    w->move(toPixelsX(left), toPixelsY(top));
}
void Display::resize(QWidget* w, double width, double height) const
{
    keep(w, kWidth, std::max(0.0, width));
    keep(w, kHeight, std::max(0.0, height));
    w->resize(std::max(0, toPixelsX(width)), std::max(0, toPixelsY(height)));
}

namespace {
// The frame a window's outer size includes: the one reported for it, else the assumed one.
QSize frameOf(const QWidget* window)
{
    const QVariant reported = window->property(kWindowFrameProperty);
    return reported.isValid() ? reported.toSize() : QSize(kFrameWidthPx, kFrameHeightPx);
}
}  // namespace

double Display::windowLeft(const QWidget* window) const
{
    return readBack(window, "kumiWindowLeftTwips", window->pos().x(), twipsPerPixelX);
}
double Display::windowTop(const QWidget* window) const
{
    return readBack(window, "kumiWindowTopTwips", window->pos().y(), twipsPerPixelY);
}
double Display::windowWidth(const QWidget* window) const
{
    return readBack(window, "kumiWindowWidthTwips", window->width() + frameOf(window).width(),
                    twipsPerPixelX);
}
double Display::windowHeight(const QWidget* window) const
{
    return readBack(window, "kumiWindowHeightTwips", window->height() + frameOf(window).height(),
                    twipsPerPixelY);
}
void Display::setWindowLeft(QWidget* window, double twips) const
{
    keep(window, "kumiWindowLeftTwips", twips);
    window->move(toPixelsX(twips), window->pos().y());
}
void Display::setWindowTop(QWidget* window, double twips) const
{
    keep(window, "kumiWindowTopTwips", twips);
    window->move(window->pos().x(), toPixelsY(twips));
}
void Display::setWindowWidth(QWidget* window, double twips) const
{
    const int frame = frameOf(window).width();
    // Keeps the outer size at least one pixel above the frame, so the client area is never empty.
    // With the 8-pixel frame, 0 twips gives an outer 9 and a client 1, and 9 × 15 = 135 twips is
    // stored, so windowWidth reads back 135.
    const int outer = std::max(frame + 1, toPixelsX(twips));
    keep(window, "kumiWindowWidthTwips", outer == toPixelsX(twips) ? twips : toTwipsX(outer));
    window->resize(outer - frame, window->height());
}
void Display::setWindowHeight(QWidget* window, double twips) const
{
    const int frame = frameOf(window).height();
    const int outer = std::max(frame + 1, toPixelsY(twips));
    keep(window, "kumiWindowHeightTwips", outer == toPixelsY(twips) ? twips : toTwipsY(outer));
    window->resize(window->width(), outer - frame);
}

int pixelsToHimetric(int pixels)
{
    // One pixel is 2540 / 96 ≈ 26.46 HIMETRIC; 96 pixels give exactly 2540.
    return static_cast<int>(roundHalfEven(pixels * 2540.0 / 96.0));
}

QSize pixelsToHimetric(QSize pixels)
{
    return {pixelsToHimetric(pixels.width()), pixelsToHimetric(pixels.height())};
}

}  // namespace kumi

namespace kumi {

QSizeF naturalHimetric(QSize pixels, QSize himetric)
{
    // When the HIMETRIC size is exactly the pixels' rounded conversion, the unrounded pixel size
    // is used. For example, 4000 pixels convert to 105833 HIMETRIC, but the result is 4000 ×
    // 26.4583…, keeping the ratio exact.
    if (pixelsToHimetric(pixels) == himetric) return QSizeF(pixels) * (2540.0 / 96.0);
    return QSizeF(himetric);
}

}  // namespace kumi
