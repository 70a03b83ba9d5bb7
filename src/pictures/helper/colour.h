#pragma once

// Colour in the picture helper beyond what colourprofiles.h does for 8-bit pictures: HEIF's
// nclx colour (primaries and transfer as numbered by ITU-T H.273) turned into an ICC profile, and
// 16-bit pixels converted to sRGB at 16 bits.

#include <QByteArray>
#include <QImage>

namespace kumi::helper {

// The ICC profile of the colour an nclx box names; empty when that is sRGB, or unknown and so
// taken as sRGB. PQ and HLG (HDR) are mapped simply: their reference white (203 cd/m²) becomes
// sRGB's white and everything brighter is clipped.
QByteArray nclxProfile(int primaries, int transfer);

// Converts `image` (Format_RGBA64 or RGBX64) in place from the colour space `profile` describes to
// sRGB; false, the pixels untouched, when the profile describes no RGB picture.
bool convertToSrgb16(QImage& image, const QByteArray& profile);

}  // namespace kumi::helper
