#pragma once

// Colour profiles of picture files. A phone stores its photos in Display P3, a camera set so in
// Adobe RGB; read as sRGB their numbers look dull. The ICC profile a JPEG or BMP file carries is
// read with the picture, and the decoded pixels are converted from the colour space it describes
// to sRGB (LittleCMS 2), which is what the program shows, lays out, caches, saves and prints.
// One transform is made per distinct profile and kept for the pictures that follow; it is safe
// to use from any thread. A picture without a profile, with one that describes sRGB itself, or
// with one that cannot be used (damaged, of another kind of device) keeps its pixels as decoded,
// bit for bit.

#include "exif.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <vector>

namespace kumi {

// The largest profile taken from a file; a larger one is ignored. A photo's profile is a few
// kilobytes, the largest table-based printer profiles a few megabytes.
inline constexpr qsizetype kMaxProfileBytes = qsizetype(4) << 20;

// The ICC profile of a JPEG file from its APP2 segments (each segment's bytes after its length,
// in file order; segments of other kinds are passed over). A profile longer than one segment is
// split over several "ICC_PROFILE" segments, each numbered; they are put together in their
// numbers' order. Empty when there is none, or when the numbering is broken (a segment missing,
// twice, or counted differently), which makes the profile unusable.
QByteArray jpegIccProfile(const std::vector<QByteArrayView>& app2Segments);

// The profile embedded in a BMP file (a version 5 header saying PROFILE_EMBEDDED, whose
// profile lies within the file); empty for every other file: sRGB, the Windows colour space, a
// profile named by a file path (never opened: a picture does not get to name files to read), or
// a header without colour space.
QByteArray bmpIccProfile(const QByteArray& file);

// A profile made with LittleCMS from what a PNG file says without one (gAMA, cHRM): the curve of
// `gamma` as stored (the exponent that encodes light; 0: sRGB's own curve), the white point and
// primaries of `chromaticities` (x, y each; null: sRGB's). Empty when they describe no colour
// space a picture is encoded in.
struct Chromaticities {
    double white[2], red[2], green[2], blue[2];
};
QByteArray gammaProfile(double gamma, const Chromaticities* chromaticities);

// What converting a picture's pixels came to.
enum class ProfileUse {
    None,       // no profile
    Srgb,       // the profile describes sRGB: nothing to convert
    Converted,  // converted to sRGB
    Ignored,    // a profile that cannot be used: the pixels are taken as sRGB
};

// Converts `image` in place from the colour space `profile` describes to sRGB. The image keeps
// its format unless it was premultiplied, which comes back as Format_ARGB32; pixels of any other
// format than RGB32 and ARGB32 come back as one of those. A picture of 16 bits a channel is
// converted from all 16 straight to 8 (Format_RGB32, or ARGB32 with transparency); when there is
// nothing to convert it is left as it is. Transparency is kept.
ProfileUse convertToSrgb(QImage& image, const QByteArray& profile);

// The sRGB profile (ICC version 2), for outputs that name their colour space.
QByteArray srgbIccProfile();

// Adobe RGB (1998), made with LittleCMS from its published white point (D65), primaries and
// curve (gamma 563/256), so that the program needs no profile file of the system's.
QByteArray adobeRgbIccProfile();

// The colour profile a picture's pixels are in: the one the file carries, else Adobe RGB when
// the picture's EXIF says a camera took it so (uncalibrated, interoperability index "R03");
// empty for sRGB ("R98", ColorSpace 1, or nothing said).
QByteArray pictureColourProfile(const QByteArray& embedded, const detail::ExifFacts& exif);

}  // namespace kumi
