// PNG pictures laid out as a person lays them out: the file clicked in the file list and
// "一覧表示決定" pressed. Each comes out in its own shape, stood up by the EXIF of its eXIf chunk,
// in the sRGB colours that what the file says of its colour space gives (an ICC profile, gAMA and
// cHRM, the sRGB chunk, EXIF), within CIEDE2000 2 of LittleCMS's conversion, and with its
// see-through pixels showing the sheet behind them as icons do.

#include "core/form1.h"
#include "fixtures/exiffixtures.h"
#include "fixtures/pngfixtures.h"
#include "fixtures/profilefixtures.h"
#include "pictures/pictures.h"
#include "sheet/form2.h"
#include "support/sheetfixture.h"

#include <QFile>
#include <QTest>

#include <cmath>
#include <functional>

using namespace kumi;
using namespace kumi::fixtures;
using namespace kumi::test;

namespace {

constexpr int kPatch = 64;
const QSize kCard(4 * kPatch, 2 * kPatch);

// sRGB's encoding of linear light.
double srgbEncoded(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// A stored colour encoded with a pure power curve of `gamma` (as a gAMA chunk states it) on
// sRGB's primaries, in sRGB.
QRgb fromGamma(QRgb stored, double gamma)
{
    auto channel = [gamma](int v) {
        return int(std::lround(srgbEncoded(std::pow(v / 255.0, 1 / gamma)) * 255));
    };
    return qRgb(channel(qRed(stored)), channel(qGreen(stored)), channel(qBlue(stored)));
}

QRgb grey(QRgb c)
{
    return qRgb(qGreen(c), qGreen(c), qGreen(c));
}

struct PngCase {
    const char* name;
    PngOptions options;
    int orientation = 1;
    std::function<QRgb(QRgb)> expected = [](QRgb c) { return c; };  // stored -> sRGB
    QList<int> alpha;                                               // of each patch; empty: opaque
};

QList<PngCase> pngCases()
{
    using Colour = PngOptions::Colour;
    const QByteArray p3 = displayP3Profile();
    const QByteArray adobe = adobeRgbProfile();
    auto via = [](const QByteArray& profile) {
        return [profile](QRgb c) { return toSrgbByLittleCms(c, profile); };
    };
    const QList<double> adobePrimaries = {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
    QList<PngCase> cases;
    auto add = [&cases](const char* name, const PngOptions& options, int orientation = 1,
                        std::function<QRgb(QRgb)> expected = {}, QList<int> alpha = {}) {
        PngCase c;
        c.name = name;
        c.options = options;
        c.orientation = orientation;
        if (expected) c.expected = std::move(expected);
        c.alpha = std::move(alpha);
        cases.push_back(c);
    };
    add("8-bit RGB", {});
    add("16-bit RGB", {Colour::Rgb, 16});
    add("palette", {Colour::Palette});
    add("16-bit grey", {Colour::Grey, 16}, 1, grey);
    add("interlaced, 16-bit RGBA, opaque", {Colour::Rgba, 16, true});
    PngOptions turned;
    turned.exif = exifBlock({6, 0, {}, false});
    add("turned a quarter by eXIf (6)", turned, 6);
    turned.exif = exifBlock({8, 0, {}, true});
    turned.interlaced = true;
    add("turned back by eXIf (8), Motorola order, interlaced", turned, 8);
    PngOptions o;
    o.iccProfile = p3;
    add("Display P3 profile (iCCP)", o, 1, via(p3));
    o = {Colour::Rgb, 16, true};
    o.iccProfile = adobe;
    add("Adobe RGB profile (iCCP), 16-bit, interlaced", o, 1, via(adobe));
    o = {};
    o.gamma = 0.45455;
    add("gAMA of 2.2, no cHRM", o, 1, [](QRgb c) { return fromGamma(c, 0.45455); });
    o.gamma = 256.0 / 563;
    o.chromaticities = adobePrimaries;
    add("gAMA and cHRM of Adobe RGB", o, 1, via(adobe));
    o = {};
    o.exif = exifBlock({0, 0xFFFF, "R03", false});
    add("EXIF says Adobe RGB (uncalibrated, R03)", o, 1, via(adobe));
    o.iccProfile = p3;
    add("a profile wins over what EXIF says", o, 1, via(p3));
    o.iccProfile.clear();
    o.srgb = true;
    add("an sRGB chunk wins over what EXIF says", o);
    add("see-through patches", {Colour::Rgba}, 1, {}, {0, 128, 255, 255, 0, 255, 64, 255});
    add("a transparent colour (tRNS), 16-bit", {Colour::Rgb, 16, false, true}, 1, {},
        {0, 255, 255, 255, 255, 255, 255, 255});
    add("palette with see-through entries", {Colour::Palette, 8, false, true}, 1, {},
        {255, 0, 255, 128, 255, 255, 255, 0});
    return cases;
}

// The centre of patch i of the stored card, where it lies in the upright picture of `size`.
QPoint patchCentre(int i, int orientation, QSize size)
{
    const QPointF unit(((i % 4) + 0.5) / 4, ((i / 4) + 0.5) / 2);
    const QPointF upright = orientation == 6   ? QPointF(1 - unit.y(), unit.x())
                            : orientation == 8 ? QPointF(unit.y(), 1 - unit.x())
                                               : unit;
    return {int(upright.x() * size.width()), int(upright.y() * size.height())};
}

void clickEntry(FileList* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
}

QString describe(QRgb c)
{
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

}  // namespace

class TstPng : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (adobeRgbProfile().isEmpty()) QSKIP("icc-profiles-free is not installed");
    }

    void pngsLayOutAsTheyLook_data()
    {
        QTest::addColumn<int>("index");
        const QList<PngCase> cases = pngCases();
        for (int i = 0; i < cases.size(); ++i) QTest::newRow(cases[i].name) << i;
    }
    void pngsLayOutAsTheyLook()
    {
        QFETCH(int, index);
        const PngCase c = pngCases()[index];
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        QFile file(pics.dir.filePath(QStringLiteral("card.PNG")));
        const QByteArray bytes = png(patchCard(kPatch, c.alpha), c.options);
        QVERIFY(!bytes.isEmpty());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();

        Form1* f1 = ctx.forms().form1();
        f1->Combo2->setText(QStringLiteral("模様無"));
        QVERIFY(f1->Dir1->setPath(pics.path()));
        clickEntry(f1->File1, QStringLiteral("card.PNG"));
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
        QVERIFY(app.ui.done());
        QCOMPARE(int(ctx.state.maxid), 1);

        // The cell has the upright picture's shape and holds it at its own size.
        const bool quarter = c.orientation == 6 || c.orientation == 8;
        const QSize upright = quarter ? kCard.transposed() : kCard;
        Form2* f2 = ctx.forms().form2();
        ImageBox* cell = f2->Imagex(1);
        const QRect area = cell->geometry();
        QVERIFY2(std::abs(area.width() * upright.height() - area.height() * upright.width()) <=
                     std::max(area.width(), area.height()),
                 qPrintable(QStringLiteral("%1 x %2").arg(area.width()).arg(area.height())));
        const QImage held = cell->picture();
        QCOMPARE(held.size(), upright.width() <= area.width() ? upright : area.size());
        QCOMPARE(held.hasAlphaChannel(), !c.alpha.isEmpty());

        // What the sheet shows there: the picture over the sheet's colour.
        const QImage shown = f2->Picture1->snapshot().copy(area);
        const QRgb sheet = f2->Picture1->backgroundColor().rgb();
        for (int i = 0; i < 8; ++i) {
            const QRgb colour = c.expected(kPatchColours[i]);
            const int a = c.alpha.isEmpty() ? 255 : c.alpha[i];
            const QRgb want = qRgb((qRed(colour) * a + qRed(sheet) * (255 - a)) / 255,
                                   (qGreen(colour) * a + qGreen(sheet) * (255 - a)) / 255,
                                   (qBlue(colour) * a + qBlue(sheet) * (255 - a)) / 255);
            const QRgb got = meanAround(shown, patchCentre(i, c.orientation, shown.size()));
            const double apart = colourDifference(got, want);
            QVERIFY2(apart < 2, qPrintable(QStringLiteral("patch %1: %2 where it should be %3 "
                                                          "(CIEDE2000 %4)")
                                               .arg(i)
                                               .arg(describe(got), describe(want))
                                               .arg(apart)));
        }
    }

    // A 16-bit picture's values reach the colour conversion whole: a ramp of linear light in
    // the shadows, where 8 bits have one step for every 257 of 16, comes out within two levels
    // of its exact sRGB values.
    void sixteenBitsReachTheColourConversion()
    {
        QImage ramp(256, 2, QImage::Format_RGBA64);
        for (int x = 0; x < 256; ++x) {
            const quint16 v = quint16(x * 16);
            for (int y = 0; y < 2; ++y) ramp.setPixelColor(x, y, QColor::fromRgba64(v, v, v));
        }
        PngOptions linear;
        linear.depth = 16;
        linear.gamma = 1.0;
        linear.chromaticities = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ramp.png"));
        QFile file(path);
        const QByteArray bytes = png(ramp, linear);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const PictureResult r = loadPicture(path);
        QVERIFY2(r.ok(), qPrintable(r.error));
        int worst = 0, at = 0;
        for (int x = 0; x < 256; ++x) {
            const int want = int(std::lround(srgbEncoded(x * 16 / 65535.0) * 255));
            const int apart = std::abs(qGreen(r.picture.image.pixel(x, 0)) - want);
            if (apart > worst) {
                worst = apart;
                at = x;
            }
        }
        QVERIFY2(
            worst <= 2,
            qPrintable(QStringLiteral("%1 levels apart at %2 of 65535").arg(worst).arg(at * 16)));
    }
};

QTEST_MAIN(TstPng)
#include "tst_png.moc"
