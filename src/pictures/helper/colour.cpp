/*
 * Builds ICC profiles for HEIF's nclx colour with Little CMS, and converts 16-bit pixels to sRGB
 * with lcms. nclxProfile looks up the H.273 primaries in kPrimaries and turns the transfer into a
 * tone curve with curveFor, then hands the profile back as bytes. convertToSrgb16 opens profile
 * bytes of that kind, or an embedded ICC profile, and transforms an image in place. The two
 * functions share no state, and every profile and transform made here is closed before they
 * return.
 */
#include "colour.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kumi::helper {

namespace {

// One row of kPrimaries: the H.273 number, the white point, and the red, green and blue
// chromaticities, each with Y = 1.
struct Primaries {
    int number;
    cmsCIExyY white;
    cmsCIExyYTRIPLE rgb;
};

constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
constexpr cmsCIExyY kIlluminantC = {0.310, 0.316, 1.0};
constexpr cmsCIExyY kDci = {0.314, 0.351, 1.0};

// H.273's colour primaries that pictures are made in; 1 (BT.709) is sRGB's own.
const Primaries kPrimaries[] = {
    {4, kIlluminantC, {{0.67, 0.33, 1}, {0.21, 0.71, 1}, {0.14, 0.08, 1}}},        // BT.470 M
    {5, kD65, {{0.64, 0.33, 1}, {0.29, 0.60, 1}, {0.15, 0.06, 1}}},                // BT.601 625
    {6, kD65, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}},          // BT.601 525
    {7, kD65, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}},          // SMPTE 240
    {8, kIlluminantC, {{0.681, 0.319, 1}, {0.243, 0.692, 1}, {0.145, 0.049, 1}}},  // film
    {9, kD65, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}},          // BT.2020
    {11, kDci, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}},         // DCI-P3
    {12, kD65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}},         // Display P3
    {22, kD65, {{0.630, 0.340, 1}, {0.295, 0.605, 1}, {0.155, 0.077, 1}}},         // EBU 3213
};
constexpr cmsCIExyYTRIPLE kSrgbPrimaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};

// The H.273 transfer numbers this file treats apart; curveFor gives every other number sRGB's
// curve.
enum Transfer { kPq = 16, kHlg = 18, kLinear = 8, kGamma22 = 4, kGamma28 = 5 };

// Linear light (sRGB's white = 1, brighter clipped) of a PQ or HLG signal.
double hdrLinear(int transfer, double v)
{
    // PQ decodes to absolute luminance up to 10000 cd/m²; dividing by 203 puts reference white at
    // 1, so a signal that decodes to 406 cd/m² gives 2, which is clipped to 1.
    if (transfer == kPq) {
        const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
        const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
        const double p = std::pow(v, 1 / m2);
        const double nits = 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
        return std::min(1.0, nits / 203);
    }
    // Every transfer other than PQ reaching here is treated as HLG. scene(0.75) comes to about
    // 0.265, so a signal of 0.5 (scene 1/12, about 0.083) maps to about 0.31.
    const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
    const auto scene = [&](double e) {
        return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
    };
    return std::min(1.0, scene(v) / scene(0.75));  // 75% signal is HLG's reference white
}

cmsToneCurve* curveFor(int transfer)
{
    switch (transfer) {
        case kLinear:
            return cmsBuildGamma(nullptr, 1.0);
        case kGamma22:
            return cmsBuildGamma(nullptr, 2.2);
        case kGamma28:
            return cmsBuildGamma(nullptr, 2.8);
        case kPq:
        case kHlg: {
            // 4096 samples spread over signals 0 to 1, each at i / 4095.
            std::vector<cmsFloat32Number> table(4096);
            for (size_t i = 0; i < table.size(); ++i)
                table[i] = cmsFloat32Number(hdrLinear(transfer, double(i) / (table.size() - 1)));
            return cmsBuildTabulatedToneCurveFloat(nullptr, cmsUInt32Number(table.size()),
                                                   table.data());
        }
        default: {
            // sRGB's own curve, which BT.709 and the unspecified transfers are taken as.
            const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
            return cmsBuildParametricToneCurve(nullptr, 4, srgb);
        }
    }
}

// True exactly for the transfers that curveFor's default branch turns into sRGB's curve.
bool srgbLike(int transfer)
{
    return transfer != kPq && transfer != kHlg && transfer != kLinear && transfer != kGamma22 &&
           transfer != kGamma28;
}

// Closes an lcms profile when its Profile goes out of scope, including on early returns.
struct Closer {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, Closer>;

}  // namespace

QByteArray nclxProfile(int primaries, int transfer)
{
    // Primaries missing from the table, BT.709 among them, leave named null.
    const Primaries* named = nullptr;
    for (const Primaries& p : kPrimaries)
        if (p.number == primaries) named = &p;
    // sRGB's primaries with an sRGB-like curve need no profile, because empty means sRGB to
    // callers. Unknown primaries with any other curve still get a profile, on sRGB's primaries and
    // D65.
    if (!named && srgbLike(transfer)) return {};
    cmsToneCurve* curve = curveFor(transfer);
    if (!curve) return {};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const Profile profile(named ? cmsCreateRGBProfile(&named->white, &named->rgb, curves)
                                : cmsCreateRGBProfile(&kD65, &kSrgbPrimaries, curves));
    // The curve is freed on both paths, whether or not the profile was made.
    cmsFreeToneCurve(curve);
    QByteArray bytes;
    cmsUInt32Number size = 0;
    // lcms is asked twice, first with no buffer for the size and then to write. A failure at
    // either step leaves the array empty, which reads as sRGB.
    if (profile && cmsSaveProfileToMem(profile.get(), nullptr, &size) && size > 0) {
        bytes.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) bytes.clear();
    }
    return bytes;
}

bool convertToSrgb16(QImage& image, const QByteArray& profile)
{
    // Only these two layouts match TYPE_RGBA_16, so a premultiplied RGBA64 image is refused
    // untouched.
    if (image.format() != QImage::Format_RGBA64 && image.format() != QImage::Format_RGBX64)
        return false;
    const Profile source(
        cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size())));
    // A profile that fails to parse, or one for gray or CMYK, leaves the pixels as they are.
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return false;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return false;
    const cmsUInt32Number intent =
        cmsIsIntentSupported(source.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)
            ? INTENT_PERCEPTUAL
            : INTENT_RELATIVE_COLORIMETRIC;
    cmsHTRANSFORM transform = cmsCreateTransform(source.get(), TYPE_RGBA_16, srgb.get(),
                                                 TYPE_RGBA_16, intent, cmsFLAGS_COPY_ALPHA);
    if (!transform) return false;
    uchar* bits = image.bits();
    const auto stride = cmsUInt32Number(image.bytesPerLine());
    // Works in place, row by row, with input and output sharing the image's stride.
    cmsDoTransformLineStride(transform, bits, bits, cmsUInt32Number(image.width()),
                             cmsUInt32Number(image.height()), stride, stride, 0, 0);
    cmsDeleteTransform(transform);
    return true;
}

}  // namespace kumi::helper
