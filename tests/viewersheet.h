#pragma once

// A started program with a hand-made album sheet for the viewer and slide-show tests: cell n
// shows a small BMP whose top-left pixel has red = 10 * n, so a test can tell which picture the
// viewer holds.

#include "core/form1.h"
#include "sheet/form2.h"
#include "support/appfixture.h"
#include "viewer/form3.h"
#include "viewer/picturesource.h"
#include "viewer/viewerrun.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace kumi::test {

struct ViewerSheet {
    AppFixture app;
    QTemporaryDir pictures;
    Context* ctx = nullptr;

    // The program on a screen of its own (1024 x 768 pixels of 15 twips unless given).
    explicit ViewerSheet(const Display& screen = {})
    {
        app.display = screen;
        ctx = &app.start();
    }

    Form1* f1() { return ctx->forms().form1(); }
    Form2* f2() { return ctx->forms().form2(); }
    Form3* f3() { return ctx->forms().form3(); }
    AppState& state() { return ctx->state; }
    ViewerRun& run() { return *ctx->services.viewer; }
    PictureSource& viewerPictures() { return *ctx->services.viewerPictures; }

    QString writePicture(const QString& name, QSize pixels, int tag)
    {
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(QColor(10 * tag, 100, 150));
        const QString path = pictures.filePath(name);
        if (!image.save(path, "BMP"))
            QTest::qFail("cannot write a fixture picture", __FILE__, __LINE__);
        return path;
    }

    // Cell n with its own picture; `natural` gives the ratio the viewer fits by.
    void addCell(int n, QSize natural = {4000, 3000}, QSize pixels = {40, 30})
    {
        const QString path = writePicture(QStringLiteral("p%1.bmp").arg(n), pixels, n);
        ImageBox* cell = f2()->Imagex.create(n);
        cell->setPicture(QImage(pixels, QImage::Format_RGB32));
        cell->setNaturalSize(natural);
        state().imagePaths[n] = path;
        if (n > state().maxid) state().maxid = int16_t(n);
    }

    // Gives cell n a JPEG photo of `pixels` filled with red = 10 * n (and the cell the same
    // ratio); a camera-size one takes long enough to decode for events to come in meanwhile.
    QString usePhoto(int n, QSize pixels = {4000, 3000})
    {
        QImage photo(pixels, QImage::Format_RGB32);
        photo.fill(QColor(10 * n, 100, 150));
        return usePicture(n, photo, QStringLiteral("photo%1.jpg").arg(n));
    }

    // Gives cell n `picture`, written as a JPEG file named `name` at the best quality.
    QString usePicture(int n, const QImage& picture, const QString& name)
    {
        const QString path = pictures.filePath(name);
        if (!picture.save(path, "JPEG", 100))
            QTest::qFail("cannot write a fixture photo", __FILE__, __LINE__);
        state().imagePaths[n] = path;
        if (ImageBox* cell = f2()->Imagex(n)) cell->setNaturalSize(picture.size());
        return path;
    }

    void addCells(int count)
    {
        for (int n = 1; n <= count; ++n) addCell(n);
    }

    // A double-click on cell n writes its number into Form1.Label2, whose handler copies it.
    void select(int n) { f1()->Label2->setCaption(n > 0 ? QString::number(n) : QString()); }

    // Which sheet picture Image1 holds (0: none or not a sheet picture).
    int heldPicture()
    {
        const QImage& image = f3()->Image1->picture();
        return image.isNull() ? 0 : qRound(qRed(image.pixel(0, 0)) / 10.0);
    }

    double left(const QWidget* w) const { return ctx->display.left(w); }
    double top(const QWidget* w) const { return ctx->display.top(w); }
    double width(const QWidget* w) const { return ctx->display.width(w); }
    double height(const QWidget* w) const { return ctx->display.height(w); }
    QRectF geometry(const QWidget* w) const { return {left(w), top(w), width(w), height(w)}; }
};

// A picture of one-pixel black and white squares: its detail survives only a decode at its own
// size, and any smaller decode blurs it to grey.
inline QImage checkerboard(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    return image;
}

inline bool isMinimised(const QWidget* w)
{
    return w->windowState() & Qt::WindowMinimized;
}

}  // namespace kumi::test
