#include "colourprofiles.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QMutexLocker>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "TYPE_BGRA_8 matches QImage::Format_RGB32 only on little-endian machines");

namespace kumi {

namespace {

// ---------------------------------------------------------------------------------------------
// Reading profiles out of files

constexpr char kIccSignature[] = "ICC_PROFILE";  // and its terminating zero: 12 bytes
constexpr qsizetype kIccHeader = 14;             // signature, number, count

quint32 le32(const QByteArray& d, qsizetype at)
{
    return quint32(uchar(d[at])) | (quint32(uchar(d[at + 1])) << 8) |
           (quint32(uchar(d[at + 2])) << 16) | (quint32(uchar(d[at + 3])) << 24);
}

// ---------------------------------------------------------------------------------------------
// Transforms

// LittleCMS reports a damaged profile through its log as well as by failing; the failure is
// what counts, and nothing is to be written on the terminal.
void quietLog(cmsContext, cmsUInt32Number, const char*) {}

struct ProfileHandle {
    cmsHPROFILE handle;
    explicit ProfileHandle(cmsHPROFILE h) : handle(h) {}
    ~ProfileHandle()
    {
        if (handle) cmsCloseProfile(handle);
    }
    ProfileHandle(const ProfileHandle&) = delete;
    ProfileHandle& operator=(const ProfileHandle&) = delete;
};

// A profile of three curves and a matrix (sRGB, Display P3, Adobe RGB and most cameras'
// profiles) converted by tables: each channel's curve to linear light, the matrix into linear
// sRGB, and sRGB's curve back. LittleCMS calls its packing routines for every pixel; this does
// the same sums in half the time, which counts for a picture the viewer is waiting for.
class MatrixShaper {
public:
    static constexpr int kBits = 14;
    static constexpr int32_t kOne = 1 << kBits;

    // False when the profile is not of that kind or its matrix is too large for the sums.
    bool make(cmsHPROFILE source)
    {
        if (!cmsIsMatrixShaper(source)) return false;
        const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        for (int c = 0; c < 3; ++c) {
            const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, curves[c]));
            if (!curve) return false;
            for (int i = 0; i < 256; ++i) {
                const double linear = cmsEvalToneCurveFloat(curve, cmsFloat32Number(i / 255.0));
                if (!(linear >= 0 && linear <= 1)) return false;
                toLinear_[c][i] = int32_t(std::lround(linear * kOne));
            }
        }
        // The matrix: what the profile's pure primaries are in linear sRGB (D65 white, as
        // LittleCMS's own sRGB), through LittleCMS's floating point, which does not clip.
        const cmsCIExyY white = {0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
        cmsToneCurve* linearCurves[3] = {linear, linear, linear};
        ProfileHandle linearSrgb(cmsCreateRGBProfile(&white, &primaries, linearCurves));
        cmsFreeToneCurve(linear);
        if (!linearSrgb.handle) return false;
        cmsHTRANSFORM toLinearSrgb =
            cmsCreateTransform(source, TYPE_RGB_DBL, linearSrgb.handle, TYPE_RGB_DBL,
                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        if (!toLinearSrgb) return false;
        const double units[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        double columns[9];
        cmsDoTransform(toLinearSrgb, units, columns, 3);
        cmsDeleteTransform(toLinearSrgb);
        for (int row = 0; row < 3; ++row) {
            double sum = 0;
            for (int column = 0; column < 3; ++column) {
                const double m = columns[column * 3 + row];
                if (!std::isfinite(m)) return false;
                sum += std::abs(m);
                matrix_[row][column] = int32_t(std::lround(m * kOne));
            }
            // The sums of a row must stay within 32 bits.
            if (sum > 7.5) return false;
        }
        for (int i = 0; i <= kOne; ++i) {
            const double v = double(i) / kOne;
            const double encoded =
                v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            toSrgb_[size_t(i)] = uchar(std::clamp(std::lround(encoded * 255), 0L, 255L));
        }
        return true;
    }

    // Converts pixels of Format_RGB32 or Format_ARGB32 (B, G, R, A in memory), keeping alpha.
    void apply(uchar* bits, int width, int height, qsizetype stride) const
    {
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<quint32*>(bits + y * stride);
            for (int x = 0; x < width; ++x) line[x] = convert(line[x]);
        }
    }

    quint32 convert(quint32 pixel) const
    {
        const int32_t r = toLinear_[0][(pixel >> 16) & 0xFF];
        const int32_t g = toLinear_[1][(pixel >> 8) & 0xFF];
        const int32_t b = toLinear_[2][pixel & 0xFF];
        const auto channel = [&](int row) {
            const int32_t sum = matrix_[row][0] * r + matrix_[row][1] * g + matrix_[row][2] * b;
            const int32_t v = (sum + (1 << (kBits - 1))) >> kBits;
            return quint32(toSrgb_[size_t(std::clamp(v, 0, kOne))]);
        };
        return (pixel & 0xFF000000u) | (channel(0) << 16) | (channel(1) << 8) | channel(2);
    }

private:
    int32_t toLinear_[3][256] = {};
    int32_t matrix_[3][3] = {};
    std::array<uchar, kOne + 1> toSrgb_ = {};
};

struct Transform {
    ProfileUse use = ProfileUse::Ignored;
    cmsHTRANSFORM handle = nullptr;
    std::unique_ptr<MatrixShaper> tables;  // the fast way, where it gives LittleCMS's result
    // From 16 bits a channel (R, G, B, A) to 8 (B, G, R, A), made when first wanted.
    QByteArray profile;
    mutable std::once_flag wideMade;
    mutable cmsHTRANSFORM wide = nullptr;
    cmsUInt32Number intent = INTENT_PERCEPTUAL;

    cmsHTRANSFORM wideTransform() const
    {
        std::call_once(wideMade, [this] {
            ProfileHandle source(
                cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size())));
            ProfileHandle srgb(cmsCreate_sRGBProfile());
            if (source.handle && srgb.handle)
                wide = cmsCreateTransform(source.handle, TYPE_RGBA_16, srgb.handle, TYPE_BGRA_8,
                                          intent, cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
        });
        return wide;
    }
    ~Transform()
    {
        if (handle) cmsDeleteTransform(handle);
        if (wide) cmsDeleteTransform(wide);
    }
};

// Every pixel value a transform could be tested on, in steps: the transform is sRGB's own when
// it leaves each of these within one step of rounding.
std::vector<uchar> testPixels()
{
    constexpr int kSteps = 17;
    std::vector<uchar> pixels;
    pixels.reserve(kSteps * kSteps * kSteps * 4);
    for (int r = 0; r < kSteps; ++r)
        for (int g = 0; g < kSteps; ++g)
            for (int b = 0; b < kSteps; ++b) {
                const auto level = [](int i) { return uchar(std::min(255, i * 16)); };
                pixels.insert(pixels.end(), {level(b), level(g), level(r), 255});
            }
    return pixels;
}

std::shared_ptr<const Transform> makeTransform(const QByteArray& profile)
{
    auto made = std::make_shared<Transform>();
    ProfileHandle source(
        cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size())));
    if (!source.handle) return made;
    // Only a profile of RGB pixels describes what the decoders give; a device link, an abstract
    // or a named-colour profile describes no picture at all.
    const cmsProfileClassSignature kind = cmsGetDeviceClass(source.handle);
    const cmsColorSpaceSignature pcs = cmsGetPCS(source.handle);
    if (cmsGetColorSpace(source.handle) != cmsSigRgbData ||
        (pcs != cmsSigXYZData && pcs != cmsSigLabData) ||
        (kind != cmsSigInputClass && kind != cmsSigDisplayClass && kind != cmsSigColorSpaceClass &&
         kind != cmsSigOutputClass))
        return made;
    ProfileHandle srgb(cmsCreate_sRGBProfile());
    if (!srgb.handle) return made;
    const cmsUInt32Number intent =
        cmsIsIntentSupported(source.handle, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)
            ? INTENT_PERCEPTUAL
            : INTENT_RELATIVE_COLORIMETRIC;
    cmsHTRANSFORM handle = cmsCreateTransform(source.handle, TYPE_BGRA_8, srgb.handle, TYPE_BGRA_8,
                                              intent, cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
    if (!handle) return made;
    made->handle = handle;
    made->intent = intent;
    made->profile = profile;

    std::vector<uchar> in = testPixels();
    std::vector<uchar> out(in.size());
    const auto count = cmsUInt32Number(in.size() / 4);
    cmsDoTransform(handle, in.data(), out.data(), count);
    // White stays white under these intents; a profile that makes it something else is broken.
    const uchar* white = out.data() + out.size() - 4;
    if (std::min({white[0], white[1], white[2]}) < 230) return made;
    bool same = true;
    for (size_t i = 0; i < in.size() && same; ++i) same = std::abs(int(in[i]) - int(out[i])) <= 1;
    made->use = same ? ProfileUse::Srgb : ProfileUse::Converted;
    if (made->use == ProfileUse::Converted) {
        // The tables are used where they give what LittleCMS gives, within a step of rounding.
        auto tables = std::make_unique<MatrixShaper>();
        if (tables->make(source.handle)) {
            std::vector<uchar> fast = in;
            tables->apply(fast.data(), int(count), 1, qsizetype(fast.size()));
            bool agree = true;
            for (size_t i = 0; i < fast.size() && agree; ++i)
                agree = std::abs(int(fast[i]) - int(out[i])) <= 1;
            if (agree) made->tables = std::move(tables);
        }
    }
    return made;
}

// The transforms made so far, by the profile's digest; a folder of pictures from one phone
// makes one. Each holds a few kilobytes (table-based profiles more), so only the most recently
// used are kept.
class TransformCache {
public:
    TransformCache() { cmsSetLogErrorHandler(quietLog); }

    std::shared_ptr<const Transform> get(const QByteArray& profile)
    {
        const QByteArray key = QCryptographicHash::hash(profile, QCryptographicHash::Sha256);
        QMutexLocker lock(&mutex_);
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [&key](const Entry& e) { return e.first == key; });
        if (found != entries_.end()) {
            entries_.splice(entries_.begin(), entries_, found);
            return entries_.front().second;
        }
        // Made under the lock: two workers meeting the same new profile make it once.
        std::shared_ptr<const Transform> made = makeTransform(profile);
        entries_.emplace_front(key, made);
        if (entries_.size() > kKept) entries_.pop_back();
        return made;
    }

private:
    static constexpr size_t kKept = 16;
    using Entry = std::pair<QByteArray, std::shared_ptr<const Transform>>;
    QMutex mutex_;
    std::list<Entry> entries_;
};

TransformCache& transforms()
{
    static TransformCache cache;
    return cache;
}

}  // namespace

QByteArray jpegIccProfile(const std::vector<QByteArrayView>& app2Segments)
{
    std::vector<QByteArrayView> parts;
    int count = 0;
    for (const QByteArrayView segment : app2Segments) {
        if (segment.size() <= kIccHeader || std::memcmp(segment.data(), kIccSignature, 12) != 0)
            continue;
        const int number = uchar(segment[12]);
        const int total = uchar(segment[13]);
        if (total == 0 || number == 0 || number > total || (count && total != count)) return {};
        if (!count) {
            count = total;
            parts.assign(size_t(total), QByteArrayView());
        }
        if (!parts[size_t(number - 1)].isNull()) return {};
        parts[size_t(number - 1)] = segment.sliced(kIccHeader);
    }
    QByteArray profile;
    qsizetype size = 0;
    for (const QByteArrayView part : parts) {
        if (part.isNull()) return {};
        size += part.size();
    }
    if (size > kMaxProfileBytes) return {};
    profile.reserve(size);
    for (const QByteArrayView part : parts) profile.append(part);
    return profile;
}

QByteArray bmpIccProfile(const QByteArray& file)
{
    constexpr qsizetype kInfo = 14;  // the file header before the picture's header
    constexpr quint32 kV5Size = 124;
    constexpr quint32 kEmbedded = 0x4D424544;  // 'MBED'
    if (file.size() < kInfo + qsizetype(kV5Size) || !file.startsWith("BM")) return {};
    if (le32(file, kInfo) < kV5Size || le32(file, kInfo + 56) != kEmbedded) return {};
    // The profile's place is counted from the start of the picture's header.
    const qint64 at = kInfo + qint64(le32(file, kInfo + 112));
    const qint64 size = le32(file, kInfo + 116);
    if (size <= 0 || size > kMaxProfileBytes || at < kInfo + kV5Size || at + size > file.size())
        return {};
    return file.mid(qsizetype(at), qsizetype(size));
}

ProfileUse convertToSrgb(QImage& image, const QByteArray& profile)
{
    if (profile.isEmpty()) return ProfileUse::None;
    if (profile.size() > kMaxProfileBytes) return ProfileUse::Ignored;
    const std::shared_ptr<const Transform> transform = transforms().get(profile);
    if (transform->use != ProfileUse::Converted || image.isNull()) return transform->use;
    if (image.depth() == 64) {
        // 16 bits a channel: converted from all of them, straight to 8.
        const bool alpha = image.hasAlphaChannel();
        if (image.format() != QImage::Format_RGBA64 && image.format() != QImage::Format_RGBX64)
            image.convertTo(alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
        cmsHTRANSFORM wide = transform->wideTransform();
        QImage narrow(image.size(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (!wide || image.isNull() || narrow.isNull()) return ProfileUse::Ignored;
        cmsDoTransformLineStride(wide, image.constBits(), narrow.bits(),
                                 cmsUInt32Number(image.width()), cmsUInt32Number(image.height()),
                                 cmsUInt32Number(image.bytesPerLine()),
                                 cmsUInt32Number(narrow.bytesPerLine()), 0, 0);
        image = std::move(narrow);
        return ProfileUse::Converted;
    }
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) return ProfileUse::Ignored;
    uchar* bits = image.bits();  // detaches a shared image before it is written
    if (transform->tables) {
        transform->tables->apply(bits, image.width(), image.height(), image.bytesPerLine());
        return ProfileUse::Converted;
    }
    const auto stride = cmsUInt32Number(image.bytesPerLine());
    cmsDoTransformLineStride(transform->handle, bits, bits, cmsUInt32Number(image.width()),
                             cmsUInt32Number(image.height()), stride, stride, 0, 0);
    return ProfileUse::Converted;
}

namespace {

QByteArray savedProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return {};
    QByteArray saved(qsizetype(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(profile, saved.data(), &size)) return {};
    saved.resize(qsizetype(size));
    return saved;
}

}  // namespace

QByteArray srgbIccProfile()
{
    static const QByteArray bytes = [] {
        ProfileHandle srgb(cmsCreate_sRGBProfile());
        if (srgb.handle) cmsSetProfileVersion(srgb.handle, 2.1);
        return savedProfile(srgb.handle);
    }();
    return bytes;
}

QByteArray adobeRgbIccProfile()
{
    static const QByteArray bytes = [] {
        const cmsCIExyY white = {0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries = {
            {0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
        cmsToneCurve* curves[3] = {curve, curve, curve};
        ProfileHandle adobe(curve ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr);
        if (curve) cmsFreeToneCurve(curve);
        return savedProfile(adobe.handle);
    }();
    return bytes;
}

QByteArray gammaProfile(double gamma, const Chromaticities* chromaticities)
{
    // A curve or primaries no picture is encoded with: taken as sRGB.
    if (gamma != 0 && !(gamma >= 0.05 && gamma <= 5)) return {};
    const Chromaticities srgb = {{0.3127, 0.3290}, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    const Chromaticities& c = chromaticities ? *chromaticities : srgb;
    for (const double* xy : {c.white, c.red, c.green, c.blue})
        if (!(xy[0] > 0 && xy[0] < 1 && xy[1] > 0 && xy[1] < 1)) return {};
    const cmsCIExyY white = {c.white[0], c.white[1], 1.0};
    const cmsCIExyYTRIPLE primaries = {
        {c.red[0], c.red[1], 1.0}, {c.green[0], c.green[1], 1.0}, {c.blue[0], c.blue[1], 1.0}};
    // Stored is the exponent that encodes light; the curve decodes it.
    const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = gamma != 0 ? cmsBuildGamma(nullptr, 1 / gamma)
                                     : cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    if (!curve) return {};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    ProfileHandle made(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return savedProfile(made.handle);
}

QByteArray pictureColourProfile(const QByteArray& embedded, const detail::ExifFacts& exif)
{
    if (!embedded.isEmpty()) return embedded;
    return exif.adobeRgb() ? adobeRgbIccProfile() : QByteArray();
}

}  // namespace kumi
