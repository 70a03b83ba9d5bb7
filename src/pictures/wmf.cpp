#include "wmf.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

// libwmf's headers define short macro names (U16, S32, ...) that clash with Qt's; they come
// after every Qt header.
#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/gd/gd.h>
#include <libwmf/ipa.h>

namespace kumi::detail {

namespace {

// libwmf keeps no documented thread-safety promise (its font code, its bundled gd and the
// hooks below share state), so one metafile at a time goes through it. Metafiles are rare and
// small; the JPEG path never waits on this.
std::mutex& libwmfMutex()
{
    static std::mutex m;
    return m;
}

// Set by the helper program: starts Qt's text engine when text needs it.
bool (*g_startTextEngine)() = nullptr;

uint16_t le16(const QByteArray& d, int at)
{
    return uint16_t(uchar(d[at]) | (uchar(d[at + 1]) << 8));
}
int16_t les16(const QByteArray& d, int at)
{
    return int16_t(le16(d, at));
}

struct PlaceableHeader {
    int left = 0, top = 0, right = 0, bottom = 0;
    int inch = 0;
};

bool readPlaceable(const QByteArray& d, PlaceableHeader& h)
{
    if (d.size() < 22 + 18) return false;
    const quint32 key = quint32(le16(d, 0)) | (quint32(le16(d, 2)) << 16);
    if (key != kPlaceableKey) return false;
    h.left = les16(d, 6);
    h.top = les16(d, 8);
    h.right = les16(d, 10);
    h.bottom = les16(d, 12);
    h.inch = le16(d, 14);
    return true;
}

void fail(Metafile& out, PictureFault fault, const QString& error)
{
    out.fault = fault;
    out.error = error;
}

bool checkSize(Metafile& out, QSize pixels, qint64 maxPixels, int maxSide)
{
    if (pixels.width() <= 0 || pixels.height() <= 0) {
        fail(out, PictureFault::Corrupt, QStringLiteral("metafile has no size"));
        return false;
    }
    if (pixels.width() > maxSide || pixels.height() > maxSide ||
        qint64(pixels.width()) * pixels.height() > maxPixels) {
        fail(out, PictureFault::TooLarge,
             QStringLiteral("metafile too large (%1 x %2)")
                 .arg(pixels.width())
                 .arg(pixels.height()));
        return false;
    }
    return true;
}

// Rounds a length in pixels, keeping anything with an extent at least one pixel wide.
int toPixels(double v)
{
    if (!std::isfinite(v) || v <= 0) return 0;
    if (v > 1e9) return INT_MAX;
    return std::max(1, int(std::lround(v)));
}

int toHimetric(double v)
{
    if (!std::isfinite(v) || v <= 0) return 0;
    if (v > 1e9) return INT_MAX;
    return int(std::lround(v));
}

// ---------------------------------------------------------------------------------------------
// Checking the records before libwmf sees them. libwmf 0.2 trusts the bitmaps embedded in
// metafiles: a damaged bitmap header can send its bitmap reader into a loop that never ends (one
// flipped byte in a header size does it), and polygon point counts have been the subject of
// several CVEs. Every record must lie inside the file, every embedded bitmap must have a sane
// header whose pixels fit in its record, and every point count must fit in its record;
// otherwise the metafile is refused as corrupt.

uint32_t le32(const QByteArray& d, qint64 at)
{
    return uint32_t(le16(d, int(at))) | (uint32_t(le16(d, int(at + 2))) << 16);
}

constexpr qint64 kMaxBitmapPixels = qint64(64) << 20;

// `at` is the bitmap header's offset; `end` the end of its record.
bool bitmapIsSane(const QByteArray& d, qint64 at, qint64 end)
{
    if (at + 12 > end) return false;
    const uint32_t headerSize = le32(d, at);
    qint64 w, h;
    uint32_t bpp, compression = 0, coloursUsed = 0;
    qint64 paletteEntry = 4;
    if (headerSize == 12) {
        w = le16(d, int(at + 4));
        h = le16(d, int(at + 6));
        if (le16(d, int(at + 8)) != 1) return false;
        bpp = le16(d, int(at + 10));
        paletteEntry = 3;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
               headerSize == 108 || headerSize == 124) {
        if (at + 40 > end) return false;
        w = int32_t(le32(d, at + 4));
        h = int32_t(le32(d, at + 8));
        if (le16(d, int(at + 12)) != 1) return false;
        bpp = le16(d, int(at + 14));
        compression = le32(d, at + 16);
        coloursUsed = le32(d, at + 32);
    } else {
        return false;
    }
    h = h < 0 ? -h : h;
    if (w <= 0 || h <= 0 || w > 30000 || h > 30000 || w * h > kMaxBitmapPixels) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    if (!(compression == 0 || (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4) ||
          (compression == 3 && (bpp == 16 || bpp == 32))))
        return false;
    qint64 colours = coloursUsed;
    if (bpp <= 8) {
        if (colours > (qint64(1) << bpp)) return false;
        if (colours == 0) colours = qint64(1) << bpp;
    } else if (colours > 256) {
        return false;
    }
    qint64 need =
        headerSize + colours * paletteEntry + ((compression == 3 && headerSize == 40) ? 12 : 0);
    if (compression == 0 || compression == 3) need += ((w * bpp + 31) / 32) * 4 * h;
    return at + need <= end;
}

void put16(QByteArray& d, qint64 at, uint16_t v)
{
    d[at] = char(v & 0xFF);
    d[at + 1] = char(v >> 8);
}

// Text records whose text does not fit in them are damaged.
bool textFits(const QByteArray& d, unsigned function, qint64 params, qint64 paramBytes)
{
    if (function == 0x0521) {  // TEXTOUT: count, the string (padded to words), y, x
        if (paramBytes < 2) return false;
        const qint64 count = le16(d, int(params));
        return 2 + ((count + 1) & ~qint64(1)) + 4 <= paramBytes;
    }
    // EXTTEXTOUT: y, x, count, options, a rectangle when clipped or opaque, the string, spacing
    if (paramBytes < 8) return false;
    const qint64 count = le16(d, int(params + 4));
    const unsigned options = le16(d, int(params + 6));
    const qint64 rectangle = (options & 0x0006) ? 8 : 0;  // ETO_OPAQUE, ETO_CLIPPED
    return 8 + rectangle + count <= paramBytes;
}

// Walks the records of `d` from the header at `start`: whether each lies inside the file and its
// embedded bitmaps, point counts and text fit in it. Writes the largest record's size in words to
// `largest`. Text records' angles are brought into a turn and an escape's count into its record,
// as Windows reads them (in `d`, the player's own copy).
QString checkRecords(QByteArray& d, qint64 start, qint64& largest)
{
    largest = 3;
    if (start + 18 > d.size()) return QStringLiteral("truncated metafile");
    if (le16(d, int(start + 2)) != 9) return QStringLiteral("corrupt metafile header");
    qint64 pos = start + 18;
    while (pos + 6 <= d.size()) {
        const qint64 words = le32(d, pos);
        const unsigned function = le16(d, int(pos + 4));
        if (words < 3) return QStringLiteral("corrupt metafile record");
        const qint64 end = pos + words * 2;
        if (end > d.size()) return QStringLiteral("truncated metafile");
        largest = std::max(largest, words);
        const qint64 params = pos + 6;
        const qint64 paramBytes = end - params;
        qint64 bitmapAt = -1;
        switch (function) {
            case 0x0000:  // EOF
                return {};
            case 0x0521:  // TEXTOUT
            case 0x0A32:  // EXTTEXTOUT
                if (!textFits(d, function, params, paramBytes))
                    return QStringLiteral("corrupt metafile text");
                break;
            case 0x02FA:  // CREATEPENINDIRECT: style, width (x, y), colour
                // libwmf reads the width unsigned: a negative one would be a pen some 65000
                // units wide, where Windows draws it as wide as its size.
                if (paramBytes >= 4 && les16(d, int(params + 2)) < 0)
                    put16(d, params + 2,
                          uint16_t(std::min(32767, -int(les16(d, int(params + 2))))));
                break;
            case 0x02FB:  // CREATEFONTINDIRECT: height, width, escapement, orientation, ...
                for (const qint64 angle : {params + 4, params + 6}) {
                    if (angle + 2 > end) break;
                    put16(d, angle, uint16_t(int16_t(les16(d, int(angle)) % 3600)));
                }
                break;
            case 0x0626:  // ESCAPE: function, count, data
                if (paramBytes >= 4 && le16(d, int(params + 2)) > paramBytes - 4)
                    put16(d, params + 2, uint16_t(paramBytes - 4));
                break;
            case 0x0940:  // DIBBITBLT: with a bitmap unless it is the 9-parameter form
                if (paramBytes != 18) bitmapAt = params + 16;
                break;
            case 0x0B41:  // DIBSTRETCHBLT
                bitmapAt = params + 20;
                break;
            case 0x0F43:  // STRETCHDIB
                bitmapAt = params + 22;
                break;
            case 0x0D33:  // SETDIBTODEV
                bitmapAt = params + 18;
                break;
            case 0x0142:  // DIBCREATEPATTERNBRUSH
                bitmapAt = params + 4;
                break;
            case 0x0324:  // POLYGON
            case 0x0325:  // POLYLINE
                if (paramBytes < 2 || 2 + 4 * qint64(le16(d, int(params))) > paramBytes)
                    return QStringLiteral("corrupt metafile polygon");
                break;
            case 0x0538: {  // POLYPOLYGON
                if (paramBytes < 2) return QStringLiteral("corrupt metafile polygon");
                const qint64 polygons = le16(d, int(params));
                qint64 need = 2 + 2 * polygons;
                if (need > paramBytes) return QStringLiteral("corrupt metafile polygon");
                for (qint64 i = 0; i < polygons; ++i)
                    need += 4 * qint64(le16(d, int(params + 2 + 2 * i)));
                if (need > paramBytes) return QStringLiteral("corrupt metafile polygon");
                break;
            }
            default:
                break;
        }
        if (bitmapAt >= 0 && !bitmapIsSane(d, bitmapAt, end))
            return QStringLiteral("corrupt metafile bitmap");
        pos = end;
    }
    return {};  // no EOF record: libwmf decides
}

// ---------------------------------------------------------------------------------------------
// Fonts. libwmf draws text with FreeType and refuses to play a metafile when it cannot load a
// font for it (even one without text: it sets up a default font first). It maps Windows font
// names onto the 35 standard PostScript names, but Debian's build knows files for only 13 of
// them (the URW base-35 Type 1 fonts, package fonts-urw-base35, which is only recommended), so a
// metafile naming, say, Bookman Old Style fails even where those are installed. Every one of the
// 35 names is therefore given a file here: the URW font where installed, else a TrueType font of
// the same kind that is there (DejaVu, Liberation, or the Noto CJK fonts the program installs).

struct FontSetup {
    bool available = false;
    std::vector<std::string> dirs;
    std::vector<std::string> names;  // ps name, file name, ps name, file name, ...
    std::vector<char*> dirPointers;
    std::vector<wmfMapping> mapping;
};

using Candidates = std::vector<const char*>;

const FontSetup& fontSetup()
{
    static const FontSetup setup = [] {
        FontSetup s;
        const char* dirs[] = {
            "/usr/share/fonts/type1/urw-base35",     "/usr/share/fonts/truetype/dejavu",
            "/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation",
            "/usr/share/fonts/opentype/noto",        "/usr/share/fonts/truetype/noto"};
        // Fallback families by style: regular, italic, bold, bold italic.
        const Candidates serif[] = {
            {"DejaVuSerif.ttf", "LiberationSerif-Regular.ttf", "NotoSerifCJK-Regular.ttc"},
            {"DejaVuSerif-Italic.ttf", "LiberationSerif-Italic.ttf"},
            {"DejaVuSerif-Bold.ttf", "LiberationSerif-Bold.ttf", "NotoSerifCJK-Bold.ttc"},
            {"DejaVuSerif-BoldItalic.ttf", "LiberationSerif-BoldItalic.ttf"}};
        const Candidates sans[] = {
            {"DejaVuSans.ttf", "LiberationSans-Regular.ttf", "NotoSansCJK-Regular.ttc"},
            {"DejaVuSans-Oblique.ttf", "LiberationSans-Italic.ttf"},
            {"DejaVuSans-Bold.ttf", "LiberationSans-Bold.ttf", "NotoSansCJK-Bold.ttc"},
            {"DejaVuSans-BoldOblique.ttf", "LiberationSans-BoldItalic.ttf"}};
        const Candidates narrow[] = {
            {"DejaVuSansCondensed.ttf", "LiberationSansNarrow-Regular.ttf"},
            {"DejaVuSansCondensed-Oblique.ttf", "LiberationSansNarrow-Italic.ttf"},
            {"DejaVuSansCondensed-Bold.ttf", "LiberationSansNarrow-Bold.ttf"},
            {"DejaVuSansCondensed-BoldOblique.ttf", "LiberationSansNarrow-BoldItalic.ttf"}};
        const Candidates mono[] = {
            {"DejaVuSansMono.ttf", "LiberationMono-Regular.ttf"},
            {"DejaVuSansMono-Oblique.ttf", "LiberationMono-Italic.ttf"},
            {"DejaVuSansMono-Bold.ttf", "LiberationMono-Bold.ttf"},
            {"DejaVuSansMono-BoldOblique.ttf", "LiberationMono-BoldItalic.ttf"}};
        struct Role {
            const char* psName;
            const char* urw;  // the URW base-35 file
            const Candidates* fallback;
        };
        const Role roles[] = {
            {"Times-Roman", "NimbusRoman-Regular.t1", &serif[0]},
            {"Times-Italic", "NimbusRoman-Italic.t1", &serif[1]},
            {"Times-Bold", "NimbusRoman-Bold.t1", &serif[2]},
            {"Times-BoldItalic", "NimbusRoman-BoldItalic.t1", &serif[3]},
            {"Times", "NimbusRoman-Regular.t1", &serif[0]},
            {"Helvetica", "NimbusSans-Regular.t1", &sans[0]},
            {"Helvetica-Oblique", "NimbusSans-Italic.t1", &sans[1]},
            {"Helvetica-Bold", "NimbusSans-Bold.t1", &sans[2]},
            {"Helvetica-BoldOblique", "NimbusSans-BoldItalic.t1", &sans[3]},
            {"Helvetica-Narrow", "NimbusSansNarrow-Regular.t1", &narrow[0]},
            {"Helvetica-Narrow-Oblique", "NimbusSansNarrow-Oblique.t1", &narrow[1]},
            {"Helvetica-Narrow-Bold", "NimbusSansNarrow-Bold.t1", &narrow[2]},
            {"Helvetica-Narrow-BoldOblique", "NimbusSansNarrow-BoldOblique.t1", &narrow[3]},
            {"Courier", "NimbusMonoPS-Regular.t1", &mono[0]},
            {"Courier-Oblique", "NimbusMonoPS-Italic.t1", &mono[1]},
            {"Courier-Bold", "NimbusMonoPS-Bold.t1", &mono[2]},
            {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic.t1", &mono[3]},
            {"AvantGarde-Book", "URWGothic-Book.t1", &sans[0]},
            {"AvantGarde-BookOblique", "URWGothic-BookOblique.t1", &sans[1]},
            {"AvantGarde-Demi", "URWGothic-Demi.t1", &sans[2]},
            {"AvantGarde-DemiOblique", "URWGothic-DemiOblique.t1", &sans[3]},
            {"Bookman-Light", "URWBookman-Light.t1", &serif[0]},
            {"Bookman-LightItalic", "URWBookman-LightItalic.t1", &serif[1]},
            {"Bookman-Demi", "URWBookman-Demi.t1", &serif[2]},
            {"Bookman-DemiItalic", "URWBookman-DemiItalic.t1", &serif[3]},
            {"NewCenturySchlbk-Roman", "C059-Roman.t1", &serif[0]},
            {"NewCenturySchlbk-Italic", "C059-Italic.t1", &serif[1]},
            {"NewCenturySchlbk-Bold", "C059-Bold.t1", &serif[2]},
            {"NewCenturySchlbk-BoldItalic", "C059-BdIta.t1", &serif[3]},
            {"Palatino-Roman", "P052-Roman.t1", &serif[0]},
            {"Palatino-Italic", "P052-Italic.t1", &serif[1]},
            {"Palatino-Bold", "P052-Bold.t1", &serif[2]},
            {"Palatino-BoldItalic", "P052-BoldItalic.t1", &serif[3]},
            {"ZapfChancery-MediumItalic", "Z003-MediumItalic.t1", &serif[1]},
            {"Symbol", "StandardSymbolsPS.t1", &sans[0]},
            {"ZapfDingbats", "D050000L.t1", &sans[0]},
        };
        for (const char* d : dirs) {
            if (QFileInfo(QString::fromLatin1(d)).isDir()) s.dirs.emplace_back(d);
        }
        auto found = [&](const char* file) {
            for (const std::string& d : s.dirs) {
                if (QFileInfo::exists(QString::fromStdString(d + '/' + file))) return true;
            }
            return false;
        };
        // Any font at all stands in for a name none of its candidates fills.
        std::string anyFont;
        for (const Role& r : roles) {
            if (anyFont.empty() && found(r.urw)) anyFont = r.urw;
            for (const char* f : *r.fallback) {
                if (anyFont.empty() && found(f)) anyFont = f;
            }
        }
        if (anyFont.empty()) return s;  // no font: metafiles cannot be played
        std::map<std::string, int> uses;
        for (const Role& r : roles) {
            std::string chosen = found(r.urw) ? r.urw : "";
            for (const char* f : *r.fallback) {
                if (chosen.empty() && found(f)) chosen = f;
            }
            if (chosen.empty()) chosen = anyFont;
            // libwmf caches open faces by file path but looks them up by PostScript name, so a
            // second name on the same file would never be found: each further use of a file
            // gets a path of its own ("./" in front, as often as needed).
            std::string prefix;
            for (int i = uses[chosen]++; i > 0; --i) prefix += "./";
            s.names.emplace_back(r.psName);
            s.names.push_back(prefix + chosen);
        }
        for (std::string& d : s.dirs) s.dirPointers.push_back(d.data());
        s.dirPointers.push_back(nullptr);
        for (size_t i = 0; i + 1 < s.names.size(); i += 2)
            s.mapping.push_back({s.names[i].data(), s.names[i + 1].data(), FT_ENCODING_NONE});
        s.mapping.push_back({nullptr, nullptr, FT_ENCODING_NONE});
        s.available = true;
        return s;
    }();
    return setup;
}

// ---------------------------------------------------------------------------------------------
// Placing a placeable metafile's frame. libwmf's gd device maps a rectangle in libwmf's device
// coordinates (ddata->bbox) onto the image; wmf2gd and other libwmf users give it the bounding
// box of what the scan saw drawn, which stretches a drawing that leaves margins inside its
// frame. Windows instead maps the metafile's window (SetWindowOrg/SetWindowExt) onto the
// picture's frame. The player puts the window origin at device (0, 0) and scales the window's
// extent by the device context's pixel size, so at the first drawing call the frame is
// (0, 0)-(|width * pixel_width|, |height * pixel_height|) in device coordinates. The hooks below
// set that frame once, just before the first drawing call, and then hand on to gd. (They are
// installed for plain metafiles too, for the text guard; the frame is set only for placeable
// ones, plain ones keep the scanned box that their size is measured from.)

struct PlayState {
    wmfAPI* api = nullptr;
    wmfFunctionReference original{};
    bool placeable = false;
    bool framed = false;
    QString refusal;  // set when a record asked for more drawing than the picture can take
    // ExtTextOut with character spacing reaches the device one byte at a time: a double-byte
    // character's lead byte waits here for its trail byte.
    QByteArray pendingLead;
    wmfDrawText_t pendingText{};
    double ink = 0;  // pixels the pens have stamped so far
    Deadline deadline;
};
PlayState* g_play = nullptr;  // guarded by libwmfMutex()

void frameFromWindow(const wmfDC* dc)
{
    if (!g_play || !g_play->placeable || g_play->framed || !dc) return;
    g_play->framed = true;
    const double w = std::fabs(double(dc->Window.width) * dc->pixel_width);
    const double h = std::fabs(double(dc->Window.height) * dc->pixel_height);
    if (std::isfinite(w) && std::isfinite(h) && w > 1e-6 && h > 1e-6) {
        wmf_gd_t* dd = WMF_GD_GetData(g_play->api);
        dd->bbox.TL.x = 0;
        dd->bbox.TL.y = 0;
        dd->bbox.BR.x = float(w);
        dd->bbox.BR.y = float(h);
    }
    // Otherwise (no window set) the scanned bounding box stays in place.
}

template <typename T>
using DeviceFunction = void (*)(wmfAPI*, T*);

// ---------------------------------------------------------------------------------------------
// Bounding what gd is asked to draw. libwmf hands each drawing call to gd in device units, and
// gd's loops are bounded by the geometry, not by the image: a thick pen is stamped as a square
// brush at every point of a line (a pen 16838 units wide on a window of 1000 stamps brushes larger
// than the picture, and an arc is 360 lines); a polygon fill walks every row between its top and
// bottom (a tiny window extent puts the rows millions of pixels apart). Before a call reaches gd
// its geometry is measured in the picture's pixels: pens are narrowed so a stroke, and all the
// strokes of a file, stamp a bounded number of pixels, and a call whose geometry reaches far
// outside the picture (more than twice its size beyond an edge) stops the play, so the file is
// refused as damaged instead of being drawn for minutes. Metafiles that draw within their frame,
// which is every real one, are untouched. (Bitmaps are drawn here instead of by gd: see
// drawBitmap.)

// Pixels a stroke may stamp (pen width times pen height times the stamps along its path), and
// all the strokes of one metafile together: gd stamps some ten million pixels a second.
constexpr double kMaxStrokeWork = 2.0 * 1024 * 1024;
constexpr double kMaxInk = 6.0 * 1024 * 1024;

struct PixelBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
    double stamps = 0;  // where a pen is stamped along the path: a line stamps at each pixel
                        // of its length and at both ends

    void add(double x, double y)
    {
        if (empty) {
            left = right = x;
            top = bottom = y;
            empty = false;
            return;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

struct DeviceScale {
    double x0 = 0, y0 = 0, toX = 0, toY = 0;
    double width = 0, height = 0;  // of the picture, pixels
    bool valid = false;
};

DeviceScale deviceScale(wmfAPI* api)
{
    DeviceScale s;
    const wmf_gd_t* dd = WMF_GD_GetData(api);
    const double w = double(dd->bbox.BR.x) - double(dd->bbox.TL.x);
    const double h = double(dd->bbox.BR.y) - double(dd->bbox.TL.y);
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return s;
    s.x0 = dd->bbox.TL.x;
    s.y0 = dd->bbox.TL.y;
    s.width = dd->width;
    s.height = dd->height;
    s.toX = s.width / w;
    s.toY = s.height / h;
    s.valid = true;
    return s;
}

struct Measure {
    DeviceScale scale;
    PixelBox box;
    double lastX = 0, lastY = 0;
    bool hasLast = false;

    void point(const wmfD_Coord& c, bool joined)
    {
        const double x = (double(c.x) - scale.x0) * scale.toX;
        const double y = (double(c.y) - scale.y0) * scale.toY;
        if (!std::isfinite(x) || !std::isfinite(y)) {
            box.add(1e300, 1e300);
            return;
        }
        if (joined && hasLast) box.stamps += std::hypot(x - lastX, y - lastY) + 1;
        lastX = x;
        lastY = y;
        hasLast = true;
        box.add(x, y);
    }
    void rectangle(const wmfD_Coord& tl, const wmfD_Coord& br)
    {
        point(tl, false);
        point(br, false);
        box.stamps += 2 * ((box.right - box.left) + (box.bottom - box.top)) + 4;
    }
    // Whether the geometry stays within twice the picture's size beyond each edge.
    bool withinReach() const
    {
        if (box.empty) return true;
        const double mx = 2 * scale.width + 64, my = 2 * scale.height + 64;
        return box.left >= -mx && box.right <= scale.width + mx && box.top >= -my &&
               box.bottom <= scale.height + my;
    }
};

void measure(Measure&, wmfFlood_t*) {}  // gd fills within the image from wherever it starts
void measure(Measure& m, wmfDrawPixel_t* a)
{
    m.point(a->pt, false);
}
void measure(Measure& m, wmfDrawArc_t* a)
{
    m.rectangle(a->TL, a->BR);
    // gd draws an arc as 360 short lines, each stamped at both ends, whose lengths add up to
    // under its box's perimeter.
    m.box.stamps = 0.8 * (m.box.stamps - 4) + 361 * 2;
}
void measure(Measure& m, wmfDrawLine_t* a)
{
    m.point(a->from, false);
    m.point(a->to, true);
}
void measure(Measure& m, wmfPolyLine_t* a)
{
    for (U16 i = 0; a->pt && i < a->count; ++i) m.point(a->pt[i], true);
    if (a->pt && a->count > 2) m.point(a->pt[0], true);  // a polygon closes
}
void measure(Measure& m, wmfPolyPoly_t* a)
{
    for (U16 p = 0; a->pt && a->count && p < a->npoly; ++p) {
        m.hasLast = false;
        for (U16 i = 0; a->pt[p] && i < a->count[p]; ++i) m.point(a->pt[p][i], true);
    }
}
void measure(Measure& m, wmfDrawRectangle_t* a)
{
    m.rectangle(a->TL, a->BR);
}
void measure(Measure& m, wmfPolyRectangle_t* a)
{
    for (unsigned i = 0; a->TL && a->BR && i < a->count; ++i) m.rectangle(a->TL[i], a->BR[i]);
}
void measure(Measure& m, wmfROP_Draw_t* a)
{
    m.rectangle(a->TL, a->BR);
}
// Stops the play: libwmf checks its error state after every record.
void refusePlay(wmfAPI* api, const QString& why)
{
    if (g_play->refusal.isEmpty()) g_play->refusal = why;
    api->err = wmf_E_BadFormat;
}

template <typename T, DeviceFunction<T> wmfFunctionReference::*Member>
void hooked(wmfAPI* api, T* arg)
{
    frameFromWindow(arg ? arg->dc : nullptr);
    if (!arg || api->err != wmf_E_None) return;
    if constexpr (std::is_same_v<T, wmfPolyRectangle_t>) {
        // Setting the clip draws nothing, and libwmf's own clip can be far larger than the
        // picture.
        if (Member == &wmfFunctionReference::region_clip)
            return (g_play->original.*Member)(api, arg);
    }
    Measure m;
    m.scale = deviceScale(api);
    if (!m.scale.valid) return refusePlay(api, QStringLiteral("metafile has no frame to draw in"));
    measure(m, arg);
    if (!m.withinReach())
        return refusePlay(api, QStringLiteral("metafile draws far outside its picture"));
    // A pen is stamped as a square brush along the path: narrow it so the stroke stays bounded,
    // and the strokes of the whole file too (after that, its pens draw a pixel wide).
    wmfPen* pen = arg->dc ? arg->dc->pen : nullptr;
    const double penWidth = pen ? std::fabs(double(pen->width)) * m.scale.toX : 0;
    const double penHeight = pen ? std::fabs(double(pen->height)) * m.scale.toY : 0;
    const double stamps = std::max(m.box.stamps, 1.0);
    const double work = std::min(kMaxStrokeWork, std::max(0.0, kMaxInk - g_play->ink));
    double allowed = std::sqrt(work / stamps);
    allowed = std::max(1.0, std::min(allowed, std::max(m.scale.width, m.scale.height)));
    const bool narrowed = pen && (penWidth > allowed || penHeight > allowed);
    double savedWidth = 0, savedHeight = 0;
    if (narrowed) {
        savedWidth = pen->width;
        savedHeight = pen->height;
        if (penWidth > allowed) pen->width = savedWidth * (allowed / penWidth);
        if (penHeight > allowed) pen->height = savedHeight * (allowed / penHeight);
    }
    if (pen)
        g_play->ink += stamps * std::max(1.0, std::min(penWidth, allowed)) *
                       std::max(1.0, std::min(penHeight, allowed));
    (g_play->original.*Member)(api, arg);
    if (narrowed) {
        pen->width = savedWidth;
        pen->height = savedHeight;
    }
}

// Text is drawn by gd through FreeType, and libwmf 0.2 checks neither: a glyph about 1000 pixels
// tall or wide in the rendered image makes gd read through a null bitmap and crash (huge text
// in a large render, or an absurd width-to-height ratio in a font record: 928 was seen, from one
// damaged byte), and the box around absurdly large text is filled row by row for minutes. Text
// whose glyphs would be over 600 pixels either way, or whose box reaches far outside the
// picture, is therefore left out; real metafiles' text stays well inside at the sizes pictures
// are shown at.
// ---------------------------------------------------------------------------------------------
// Text in a double-byte character set. libwmf passes a text record's bytes on as they are and
// gd draws them one byte, one glyph, so Japanese text (Shift_JIS in a font of SHIFTJIS_CHARSET)
// comes out as accented Latin letters. Such text is decoded with its font's character set here
// and drawn with Qt's text engine into gd's image, in the metafile's order with the rest of the
// drawing; other text goes to gd as before.
//
// gd's image is not in libwmf's public interface: the gd device keeps it as the first member of
// its private data (ipa/xgd.h, struct _gd_t, unchanged through libwmf 0.2). It is used only after
// checking that it is the truecolour image of the size being rendered, and only to write pixels.

// The decoder for a font's character set, or none for single-byte sets.
const char* encodingOf(int charset)
{
    switch (charset) {
        case 128:  // SHIFTJIS_CHARSET
            return "Shift_JIS";
        case 129:  // HANGUL_CHARSET
            return "windows-949";
        case 134:  // GB2312_CHARSET
            return "GBK";
        case 136:  // CHINESEBIG5_CHARSET
            return "Big5";
        default:
            return nullptr;
    }
}

bool isLeadByte(int charset, uchar b)
{
    if (charset == 128) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    return b >= 0x81 && b <= 0xFE;
}

gdImage* renderingImage(wmfAPI* api)
{
    const wmf_gd_t* dd = WMF_GD_GetData(api);
    if (!dd || !dd->gd_data) return nullptr;
    gdImage* im = *static_cast<gdImage* const*>(dd->gd_data);
    if (!im || !im->trueColor || !im->tpixels || im->sx != int(dd->width) ||
        im->sy != int(dd->height))
        return nullptr;
    return im;
}

bool insideClip(const gdImage* im, int x, int y)
{
    if (!im->clip || im->clip->count <= 0) return true;
    for (int i = 0; i < im->clip->count; ++i) {
        const gdClipRectangle& r = im->clip->list[i];
        if (x >= r.x_min && x <= r.x_max && y >= r.y_min && y <= r.y_max) return true;
    }
    return false;
}

// Draws `str` (already decoded) as `text` describes it; false when it cannot be done here.
// `realign`: the reference point was set for the whole string by a byte-wise measure (not for
// one character of a string spaced character by character).
bool drawDecodedText(wmfAPI* api, const wmfDrawText_t& text, const QString& str, bool realign)
{
    if (str.isEmpty()) return true;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
        !(g_startTextEngine && g_startTextEngine()))
        return false;
    gdImage* im = renderingImage(api);
    const wmfDC* dc = text.dc;
    const wmfFont* font = dc ? dc->font : nullptr;
    const DeviceScale scale = deviceScale(api);
    if (!im || !font || !scale.valid) return false;

    const double pixelSize = std::fabs(double(text.font_height)) * scale.toY;
    if (!(pixelSize >= 1)) return true;  // too small to see
    const QByteArray faceBytes(font->lfFaceName ? font->lfFaceName : "");
    QString face;
    if (const char* encoding = encodingOf(font->lfCharSet)) {
        QStringDecoder decoder(encoding);
        face = decoder.isValid() ? decoder.decode(faceBytes) : QString::fromLatin1(faceBytes);
    }
    QFont qfont;
    qfont.setFamilies({face.trimmed(), QStringLiteral("Noto Sans CJK JP")});
    const bool serif =
        face.contains(QStringLiteral("明朝")) || face.contains(QLatin1String("Mincho"));
    qfont.setStyleHint(serif ? QFont::Serif : QFont::SansSerif);
    qfont.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    if (font->lfWeight > 0)
        qfont.setWeight(QFont::Weight(std::clamp(int(font->lfWeight), 100, 900)));
    qfont.setItalic(font->lfItalic != 0);
    qfont.setUnderline(font->lfUnderline != 0);
    qfont.setStrikeOut(font->lfStrikeOut != 0);
    // A font record's width is the average character width; in these fonts that is half the
    // full-width em. libwmf fills in the height when the record leaves the width out.
    const double ratio = std::fabs(double(text.font_ratio));
    if (std::isfinite(ratio) && std::fabs(ratio - 1.0) > 1e-3)
        qfont.setStretch(std::clamp(int(std::lround(200 * ratio)), 25, 400));
    const QFontMetricsF metrics(qfont);
    const double advance = metrics.horizontalAdvance(str);

    // libwmf has placed the reference point on the baseline, and for centred or right-aligned
    // text moved it back by the width it measured byte by byte; move it by the real width.
    // Escapement in tenths of a degree, anticlockwise; the image's y axis points down.
    const double theta = -double(font->lfEscapement) / 10.0 * M_PI / 180.0;
    const double cosT = std::cos(theta), sinT = std::sin(theta);
    double x = (double(text.pt.x) - scale.x0) * scale.toX;
    double y = (double(text.pt.y) - scale.y0) * scale.toY;
    constexpr unsigned kAlignRight = 2, kAlignCentre = 6;  // TA_RIGHT, TA_CENTER
    const unsigned align = dc->textalign & kAlignCentre;
    if (realign && (align == kAlignCentre || align == kAlignRight)) {
        const double measured = std::hypot((double(text.bbox.TR.x) - text.bbox.TL.x) * scale.toX,
                                           (double(text.bbox.TR.y) - text.bbox.TL.y) * scale.toY);
        const double shift = align == kAlignCentre ? (measured - advance) / 2 : measured - advance;
        if (std::isfinite(shift)) {
            x += shift * cosT;
            y += shift * sinT;
        }
    }

    // The text's box on its baseline, turned, is the part of the image touched.
    const QRectF box(0, -metrics.ascent(), advance, metrics.ascent() + metrics.descent());
    QTransform place;
    place.translate(x, y);
    place.rotateRadians(theta);
    const QRect touched = place.mapRect(box)
                              .toAlignedRect()
                              .adjusted(-2, -2, 2, 2)
                              .intersected(QRect(0, 0, im->sx, im->sy));
    if (touched.isEmpty()) return true;
    QImage layer(touched.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return true;
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.translate(-touched.topLeft());
        painter.setTransform(place, true);
        constexpr unsigned kOpaque = 2;  // OPAQUE background mode
        if (dc->bgmode == kOpaque)
            painter.fillRect(box, QColor(dc->bgcolor.r, dc->bgcolor.g, dc->bgcolor.b));
        painter.setFont(qfont);
        painter.setPen(QColor(dc->textcolor.r, dc->textcolor.g, dc->textcolor.b));
        painter.drawText(QPointF(0, 0), str);
    }
    for (int ly = 0; ly < layer.height(); ++ly) {
        const auto* in = reinterpret_cast<const QRgb*>(layer.constScanLine(ly));
        const int gy = touched.top() + ly;
        for (int lx = 0; lx < layer.width(); ++lx) {
            const int a = qAlpha(in[lx]);
            if (!a) continue;
            const int gx = touched.left() + lx;
            if (!insideClip(im, gx, gy)) continue;
            int& out = im->tpixels[gy][gx];
            const int r0 = (out >> 16) & 0xFF, g0 = (out >> 8) & 0xFF, b0 = out & 0xFF;
            // Premultiplied source over the opaque gd pixel (gd's alpha bits 0: opaque).
            const int r = qRed(in[lx]) + r0 * (255 - a) / 255;
            const int g = qGreen(in[lx]) + g0 * (255 - a) / 255;
            const int b = qBlue(in[lx]) + b0 * (255 - a) / 255;
            out = (std::min(r, 255) << 16) | (std::min(g, 255) << 8) | std::min(b, 255);
        }
    }
    return true;
}

// Text in a double-byte character set, drawn here; false when gd is to draw it.
bool drawDoubleByteText(wmfAPI* api, wmfDrawText_t* text)
{
    const wmfFont* font = text->dc ? text->dc->font : nullptr;
    const char* encoding = font ? encodingOf(font->lfCharSet) : nullptr;
    if (!encoding || !text->str) {
        g_play->pendingLead.clear();
        return false;
    }
    QByteArray bytes(text->str);
    // One byte at a time (character spacing given): pair a lead byte with the next call's byte.
    if (bytes.size() == 1) {
        if (!g_play->pendingLead.isEmpty()) {
            bytes = g_play->pendingLead + bytes;
            g_play->pendingLead.clear();
            QStringDecoder decoder(encoding);
            const QString str = decoder.isValid() ? decoder.decode(bytes) : QString();
            return decoder.isValid() && !decoder.hasError() &&
                   drawDecodedText(api, g_play->pendingText, str, false);
        }
        if (isLeadByte(font->lfCharSet, uchar(bytes[0]))) {
            g_play->pendingLead = bytes;
            g_play->pendingText = *text;
            return true;
        }
    }
    g_play->pendingLead.clear();
    bool ascii = true;
    for (char c : bytes) ascii = ascii && uchar(c) < 0x80;
    if (ascii) return false;  // gd's own fonts draw plain text as before
    QStringDecoder decoder(encoding);
    if (!decoder.isValid()) return false;
    const QString str = decoder.decode(bytes);
    return drawDecodedText(api, *text, str, true);
}

// ---------------------------------------------------------------------------------------------
// Bitmaps. gd draws a bitmap by visiting every pixel of its destination, inside the picture or
// not, and libwmf hands a negative destination size on as 65536 less it (a bitmap drawn upside
// down into its place, as some programs write them, becomes tens of thousands of units tall).
// Bitmaps are therefore drawn here: only the destination's pixels inside the picture are
// visited, each taking the bitmap pixel it falls on (Windows' own stretching, without the
// smoothing gd adds), and a destination of negative logical size is drawn mirrored into its
// place, as Windows draws it.

// A device extent whose logical extent (device units per logical unit: `unit`) libwmf read as
// an unsigned word, as the signed one it is.
double signedExtent(double deviceExtent, double unit)
{
    if (!(std::fabs(unit) > 1e-12)) return deviceExtent;
    double logical = deviceExtent / unit;
    if (logical >= 32767.5) logical -= 65536;
    return logical * unit;
}

void drawBitmap(wmfAPI* api, wmfBMP_Draw_t* draw)
{
    frameFromWindow(draw ? draw->dc : nullptr);
    if (!draw || api->err != wmf_E_None) return;
    gdImage* im = renderingImage(api);
    const DeviceScale scale = deviceScale(api);
    if (!im || !scale.valid || !draw->bmp.data || draw->crop.w == 0 || draw->crop.h == 0) return;
    const double unitsX = draw->dc ? draw->dc->pixel_width : 0;
    const double unitsY = draw->dc ? draw->dc->pixel_height : 0;
    // The destination: from its reference point, `width` x `height` pixels, either sign.
    const double x0 = (double(draw->pt.x) - scale.x0) * scale.toX;
    const double y0 = (double(draw->pt.y) - scale.y0) * scale.toY;
    const double width = signedExtent(draw->crop.w * draw->pixel_width, unitsX) * scale.toX;
    const double height = signedExtent(draw->crop.h * draw->pixel_height, unitsY) * scale.toY;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(width) ||
        !std::isfinite(height) || std::fabs(width) < 1e-9 || std::fabs(height) < 1e-9)
        return;
    const int left = int(std::clamp(std::floor(std::min(x0, x0 + width)), 0.0, double(im->sx)));
    const int right = int(std::clamp(std::ceil(std::max(x0, x0 + width)), 0.0, double(im->sx)));
    const int top = int(std::clamp(std::floor(std::min(y0, y0 + height)), 0.0, double(im->sy)));
    const int bottom = int(std::clamp(std::ceil(std::max(y0, y0 + height)), 0.0, double(im->sy)));
    const double lastColumn = draw->crop.w - 1, lastRow = draw->crop.h - 1;
    for (int y = top; y < bottom; ++y) {
        if (((y - top) & 15) == 0 && threadWork() > g_play->deadline) {
            api->err = wmf_E_UserExit;
            return;
        }
        // The reference point's edge shows the bitmap's top row; the bitmap's rows are counted
        // from its bottom.
        const double v = (y + 0.5 - y0) / height;
        if (v < 0 || v > 1) continue;
        const unsigned row =
            draw->crop.y + unsigned(std::min(lastRow, std::floor((1 - v) * draw->crop.h)));
        for (int x = left; x < right; ++x) {
            const double u = (x + 0.5 - x0) / width;
            if (u < 0 || u > 1 || !insideClip(im, x, y)) continue;
            wmfRGB rgb{};
            const int opacity = wmf_ipa_bmp_color(
                api, &draw->bmp, &rgb,
                draw->crop.x + unsigned(std::min(lastColumn, std::floor(u * draw->crop.w))), row);
            if (opacity <= 0) continue;
            int& out = im->tpixels[y][x];
            const int a = std::min(opacity, 255);
            const int r0 = (out >> 16) & 0xFF, g0 = (out >> 8) & 0xFF, b0 = out & 0xFF;
            const int r = (rgb.r * a + r0 * (255 - a)) / 255;
            const int g = (rgb.g * a + g0 * (255 - a)) / 255;
            const int b = (rgb.b * a + b0 * (255 - a)) / 255;
            const int transparency = ((out >> 24) & 0x7F) * (255 - a) / 255;  // gd: 0 opaque
            out = (transparency << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

void guardedDrawText(wmfAPI* api, wmfDrawText_t* text)
{
    frameFromWindow(text ? text->dc : nullptr);
    if (!text) return;
    const wmf_gd_t* dd = WMF_GD_GetData(api);
    const double boxWidth = double(dd->bbox.BR.x) - double(dd->bbox.TL.x);
    const double boxHeight = double(dd->bbox.BR.y) - double(dd->bbox.TL.y);
    if (!(boxWidth > 0) || !(boxHeight > 0)) return;
    const double toX = dd->width / boxWidth;  // device units to pixels
    const double toY = dd->height / boxHeight;
    constexpr double kMaxGlyphPixels = 600;
    const double height = std::fabs(double(text->font_height)) * toY;
    const double width = height * std::fabs(double(text->font_ratio)) * toX / toY;
    if (!std::isfinite(height) || !std::isfinite(width) || height > kMaxGlyphPixels ||
        width > kMaxGlyphPixels)
        return;
    const double reachX = 4.0 * dd->width + 4096, reachY = 4.0 * dd->height + 4096;
    auto far = [&](const wmfD_Coord& c) {
        const double x = (double(c.x) - dd->bbox.TL.x) * toX,
                     y = (double(c.y) - dd->bbox.TL.y) * toY;
        return !std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > reachX ||
               std::fabs(y) > reachY;
    };
    if (far(text->pt) || far(text->bbox.TL) || far(text->bbox.TR) || far(text->bbox.BL) ||
        far(text->bbox.BR))
        return;
    // ExtTextOut's clipping and opaque box is filled pixel by pixel wherever it reaches (a top
    // of -32768 units is seconds of work); only its part inside the picture can show.
    auto within = [](float& v, double low, double high) {
        v = float(std::isfinite(v) ? std::clamp(double(v), low, high) : low);
    };
    const double marginX = 2 / toX, marginY = 2 / toY;
    for (wmfD_Coord* corner : {&text->TL, &text->BR}) {
        within(corner->x, dd->bbox.TL.x - marginX, dd->bbox.BR.x + marginX);
        within(corner->y, dd->bbox.TL.y - marginY, dd->bbox.BR.y + marginY);
    }
    if (drawDoubleByteText(api, text)) return;
    g_play->original.draw_text(api, text);
}

template <typename T, DeviceFunction<T> wmfFunctionReference::*Member>
void hook(wmfFunctionReference* fr)
{
    if (fr->*Member)  // libwmf falls back on its own when a device function is absent
        fr->*Member = &hooked<T, Member>;
}

void installHooks(wmfAPI* api, PlayState& state)
{
    auto* fr = static_cast<wmfFunctionReference*>(api->function_reference);
    state.api = api;
    state.original = *fr;
    if (fr->draw_text) fr->draw_text = guardedDrawText;
    using FR = wmfFunctionReference;
    hook<wmfFlood_t, &FR::flood_interior>(fr);
    hook<wmfFlood_t, &FR::flood_exterior>(fr);
    hook<wmfDrawPixel_t, &FR::draw_pixel>(fr);
    hook<wmfDrawArc_t, &FR::draw_pie>(fr);
    hook<wmfDrawArc_t, &FR::draw_chord>(fr);
    hook<wmfDrawArc_t, &FR::draw_arc>(fr);
    hook<wmfDrawArc_t, &FR::draw_ellipse>(fr);
    hook<wmfDrawLine_t, &FR::draw_line>(fr);
    hook<wmfPolyLine_t, &FR::poly_line>(fr);
    hook<wmfPolyLine_t, &FR::draw_polygon>(fr);
    hook<wmfPolyPoly_t, &FR::draw_polypolygon>(fr);
    hook<wmfDrawRectangle_t, &FR::draw_rectangle>(fr);
    hook<wmfROP_Draw_t, &FR::rop_draw>(fr);
    if (fr->bmp_draw) fr->bmp_draw = drawBitmap;
    hook<wmfPolyRectangle_t, &FR::region_frame>(fr);
    hook<wmfPolyRectangle_t, &FR::region_paint>(fr);
    hook<wmfPolyRectangle_t, &FR::region_clip>(fr);
}

// libwmf 0.2's gd device hands its image over at the end of play and never frees it (the
// library exports no way to); its bundled gd allocates with malloc, so it is freed here.
void releaseGdImage(void* p)
{
    auto* im = static_cast<gdImage*>(p);
    if (!im) return;
    if (im->pixels) {
        for (int i = 0; i < im->sy; ++i) std::free(im->pixels[i]);
        std::free(im->pixels);
    }
    if (im->_tpixels) {
        std::free(im->_tpixels);  // contiguous rows; tpixels only points into it
    } else if (im->tpixels) {
        for (int i = 0; i < im->sy; ++i) std::free(im->tpixels[i]);
    }
    std::free(im->tpixels);
    std::free(im->polyInts);
    std::free(im->style);
    if (im->clip) {
        std::free(im->clip->list);
        std::free(im->clip);
    }
    std::free(im);
}

int statusFunction(void* context, float)
{
    return threadWork() > *static_cast<const Deadline*>(context) ? 1 : 0;
}

// libwmf's own error codes. wmf_E_BadFile is what its font code gives when it cannot load a face,
// and what its reader gives for a file that is not a metafile at all; the fonts are checked before
// a file is played (fontSetup), so here it means the file.
void failWith(Metafile& out, wmf_error_t e)
{
    switch (e) {
        case wmf_E_None:
            return;
        case wmf_E_InsMem:
            return fail(out, PictureFault::OutOfMemory,
                        QStringLiteral("metafile needs too much memory"));
        case wmf_E_BadFile:
            return fail(out, PictureFault::Corrupt, QStringLiteral("metafile could not be read"));
        case wmf_E_BadFormat:
            return fail(out, PictureFault::Corrupt, QStringLiteral("corrupt metafile"));
        case wmf_E_EOF:
            return fail(out, PictureFault::Truncated, QStringLiteral("truncated metafile"));
        case wmf_E_DeviceError:
            return fail(out, PictureFault::Corrupt, QStringLiteral("metafile drawing failed"));
        case wmf_E_UserExit:
            return fail(out, PictureFault::TooSlow,
                        QStringLiteral("metafile took too long to draw"));
        default:
            return fail(out, PictureFault::Corrupt, QStringLiteral("metafile could not be played"));
    }
}

class Api {
public:
    ~Api()
    {
        if (api_) {
            wmf_gd_t* dd = WMF_GD_GetData(api_);
            if (dd && dd->gd_image) {
                releaseGdImage(dd->gd_image);
                dd->gd_image = nullptr;
            }
            wmf_api_destroy(api_);
        }
    }
    wmfAPI* api_ = nullptr;
};

Metafile run(const QByteArray& input, bool render, QSize size, qint64 maxPixels, int maxSide,
             Deadline deadline)
{
    Metafile out;
    PlaceableHeader ph;
    const bool placeable = readPlaceable(input, ph);
    const qint64 start = placeable ? 22 : 0;
    QByteArray data = input;  // libwmf wants a writable buffer; give it its own copy
    qint64 largest = 3;
    out.error = checkRecords(data, start, largest);
    if (!out.error.isEmpty()) {
        out.fault = out.error.startsWith(QLatin1String("truncated")) ? PictureFault::Truncated
                                                                     : PictureFault::Corrupt;
        return out;
    }
    if (placeable) {
        const int w = std::abs(ph.right - ph.left);
        const int h = std::abs(ph.bottom - ph.top);
        if (ph.inch <= 0 || w == 0 || h == 0) {
            fail(out, PictureFault::Corrupt, QStringLiteral("metafile header has no size"));
            return out;
        }
        out.pixels = QSize(toPixels(w * 96.0 / ph.inch), toPixels(h * 96.0 / ph.inch));
        out.himetric = QSize(toHimetric(w * 2540.0 / ph.inch), toHimetric(h * 2540.0 / ph.inch));
        if (!checkSize(out, out.pixels, maxPixels, maxSide) || !render)
            return out;  // the header says all there is to say about its size
    }

    std::lock_guard<std::mutex> lock(libwmfMutex());
    const FontSetup& fonts = fontSetup();
    if (!fonts.available) {
        fail(out, PictureFault::Unreadable,
             QStringLiteral("no font for metafiles (install fonts-urw-base35)"));
        return out;
    }

    Api api;
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    options.fontdirs = const_cast<char**>(fonts.dirPointers.data());
    options.font.ps = const_cast<wmfMapping*>(fonts.mapping.data());
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR |
                                WMF_OPT_NO_DEBUG | WMF_OPT_FONTDIRS | WMF_OPT_FONTMAP;
    if (wmf_api_create(&api.api_, flags, &options) != wmf_E_None) {
        fail(out, PictureFault::OutOfMemory, QStringLiteral("metafile renderer could not start"));
        return out;
    }

    wmf_status_function(api.api_, const_cast<Deadline*>(&deadline), statusFunction);

    // libwmf allocates the header's largest record before it reads one, whatever the file holds:
    // it is told the largest record there is.
    put16(data, start + 12, uint16_t(largest & 0xFFFF));
    put16(data, start + 14, uint16_t(largest >> 16));
    wmf_error_t e =
        wmf_mem_open(api.api_, reinterpret_cast<unsigned char*>(data.data()), long(data.size()));
    wmfD_Rect bbox{};
    if (e == wmf_E_None) e = wmf_scan(api.api_, 0, &bbox);
    if (e != wmf_E_None) {
        failWith(out, e);
        return out;
    }
    if (!std::isfinite(bbox.TL.x) || !std::isfinite(bbox.TL.y) || !std::isfinite(bbox.BR.x) ||
        !std::isfinite(bbox.BR.y) || !(bbox.BR.x > bbox.TL.x) || !(bbox.BR.y > bbox.TL.y)) {
        fail(out, PictureFault::Corrupt, QStringLiteral("metafile draws nothing"));
        return out;
    }

    if (!placeable) {
        // libwmf's own measure of a plain metafile: wmf_size gives the extent it scanned, and
        // wmf_display_size reads it as twips (1440 per inch), or as points (72 per inch) when
        // the extent is under 1024 x 1024 units. Rounded rather than truncated as
        // wmf_display_size does.
        float w = 0, h = 0;
        e = wmf_size(api.api_, &w, &h);
        if (e != wmf_E_None) {
            failWith(out, e);
            return out;
        }
        const double unitsPerInch = (double(w) * double(h) < 1024.0 * 1024.0) ? 72.0 : 1440.0;
        out.pixels = QSize(toPixels(w * 96.0 / unitsPerInch), toPixels(h * 96.0 / unitsPerInch));
        out.himetric =
            QSize(toHimetric(w * 2540.0 / unitsPerInch), toHimetric(h * 2540.0 / unitsPerInch));
        if (!checkSize(out, out.pixels, maxPixels, maxSide) || !render) return out;
    }

    const QSize wanted = size.isEmpty() ? out.pixels : size;
    if (!checkSize(out, wanted, std::min(maxPixels, kMaxMetafilePixels), maxSide)) return out;
    QSize target = wanted;
    const double area = double(wanted.width()) * wanted.height();
    if (area > double(kMaxMetafileDrawPixels)) {
        const double f = std::sqrt(double(kMaxMetafileDrawPixels) / area);
        target = QSize(std::max(1, int(wanted.width() * f)), std::max(1, int(wanted.height() * f)));
    }

    wmf_gd_t* dd = WMF_GD_GetData(api.api_);
    dd->type = wmf_gd_image;
    dd->width = unsigned(target.width());
    dd->height = unsigned(target.height());
    dd->bbox = bbox;

    PlayState state;
    state.placeable = placeable;
    state.deadline = deadline;
    installHooks(api.api_, state);
    g_play = &state;
    e = wmf_play(api.api_, 0, &bbox);
    g_play = nullptr;
    *static_cast<wmfFunctionReference*>(api.api_->function_reference) = state.original;
    if (!state.refusal.isEmpty()) {
        fail(out, PictureFault::Corrupt, state.refusal);
        return out;
    }
    if (e != wmf_E_None) {
        failWith(out, e);
        return out;
    }
    int* px = dd->gd_image ? wmf_gd_image_pixels(dd->gd_image) : nullptr;
    if (!px) {
        fail(out, PictureFault::Corrupt, QStringLiteral("metafile drawing failed"));
        return out;
    }
    // gd's pixels become the picture's in place: no second copy of the picture is made.
    bool opaque = true;
    const size_t pixels = size_t(target.width()) * size_t(target.height());
    for (size_t i = 0; i < pixels; ++i) {
        // The copy is on the same clock as the drawing.
        if ((i & 0xFFFF) == 0 && threadWork() > deadline) {
            failWith(out, wmf_E_UserExit);
            return out;
        }
        // gd truecolour: 7-bit alpha in bits 24-30, 0 opaque and 127 transparent.
        const unsigned v = unsigned(px[i]);
        const unsigned alpha = 255 - ((v >> 24) & 0x7F) * 255 / 127;
        opaque = opaque && alpha == 255;
        px[i] = int((v & 0xFFFFFFu) | (alpha << 24));
    }
    void* gdImage = dd->gd_image;
    dd->gd_image = nullptr;  // the picture frees it
    out.image =
        QImage(reinterpret_cast<uchar*>(px), target.width(), target.height(),
               qsizetype(target.width()) * 4,
               // the usual case: gd paints on white
               opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32, releaseGdImage, gdImage);
    return out;
}

}  // namespace

Metafile playMetafile(const QByteArray& data, bool render, QSize size, qint64 maxPixels,
                      int maxSide, Deadline deadline)
{
    return run(data, render, size, maxPixels, maxSide, deadline);
}

std::chrono::nanoseconds threadWork()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

void setTextEngineStarter(bool (*start)())
{
    g_startTextEngine = start;
}

}  // namespace kumi::detail
