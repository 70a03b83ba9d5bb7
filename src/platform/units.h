#pragma once

#include <QSize>
#include <QSizeF>
#include <cstdint>
#include <optional>

class QWidget;

namespace kumi {

// Rounds to the nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
double roundHalfEven(double value);

// Rounds half to even into a 16-bit signed value; empty when the rounded value does not fit.
std::optional<int16_t> toInt16(double value);

// Whole-number conversion the way the layout code expects it: rounds half to even and clamps
// into the 16-bit range. Use only where an out-of-range value has already been refused.
int16_t toInt16Clamped(double value);

// The screen as the program sees it: its size in pixels and the twips (1/1440 inch) per pixel.
// Every length the handlers work with is in twips; widgets are placed in whole pixels. A control
// keeps the twips it was given and reads them back exactly as long as its pixels are still the
// ones those twips round to (half to even); once the window system or a layout has moved or sized
// it otherwise, it reads back from its pixels.
struct Display {
    int widthPx = 1024;
    int heightPx = 768;
    double twipsPerPixelX = 15.0;
    double twipsPerPixelY = 15.0;
    // The screen's device pixels per pixel above: its scale factor (1.25 on a desktop at 125%).
    double devicePixelRatio = 1.0;

    // The primary screen of the running application.
    static Display primary();

    double widthTwips() const { return widthPx * twipsPerPixelX; }
    double heightTwips() const { return heightPx * twipsPerPixelY; }

    int toPixelsX(double twips) const;
    int toPixelsY(double twips) const;
    double toTwipsX(double pixels) const { return pixels * twipsPerPixelX; }
    double toTwipsY(double pixels) const { return pixels * twipsPerPixelY; }

    // Geometry of a child control, relative to its parent, in twips.
    double left(const QWidget* w) const;
    double top(const QWidget* w) const;
    double width(const QWidget* w) const;
    double height(const QWidget* w) const;
    void setLeft(QWidget* w, double twips) const;
    void setTop(QWidget* w, double twips) const;
    void setWidth(QWidget* w, double twips) const;
    void setHeight(QWidget* w, double twips) const;
    void move(QWidget* w, double left, double top) const;
    void resize(QWidget* w, double width, double height) const;

    // Outer geometry of a top-level window in twips: its client area plus a fixed frame, so
    // sizes come out the same whatever window manager (or none) is running; a window that keeps
    // its outer size is measured with the frame it really has (kWindowFrameProperty).
    double windowLeft(const QWidget* window) const;
    double windowTop(const QWidget* window) const;
    double windowWidth(const QWidget* window) const;
    double windowHeight(const QWidget* window) const;
    void setWindowLeft(QWidget* window, double twips) const;
    void setWindowTop(QWidget* window, double twips) const;
    void setWindowWidth(QWidget* window, double twips) const;
    void setWindowHeight(QWidget* window, double twips) const;
};

// The frame a window's outer size includes around its client area, in pixels (120 x 405 twips
// at 15 twips per pixel: borders plus the title bar).
inline constexpr int kFrameWidthPx = 8;
inline constexpr int kFrameHeightPx = 27;
inline constexpr int kFrameLeftPx = 4;
inline constexpr int kFrameTopPx = 23;
// A window that keeps its outer size (Window::keepOuterSize) records here, as a QSize, the frame
// the window system reported; its outer geometry is measured with that frame instead.
inline constexpr char kWindowFrameProperty[] = "kumiWindowFrame";

// Natural picture sizes are reported in HIMETRIC (0.01 mm); pixels count at 96 per inch.
int pixelsToHimetric(int pixels);
QSize pixelsToHimetric(QSize pixels);
// A picture's natural size for ratios: for a bitmap (its HIMETRIC size is its pixels at 96 per
// inch) the pixels' size unrounded, so a 4000 x 3000 photo has a ratio of exactly 0.75; for a
// metafile its own HIMETRIC size.
QSizeF naturalHimetric(QSize pixels, QSize himetric);

}  // namespace kumi
