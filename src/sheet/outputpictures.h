#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>
#include <vector>

namespace kumi {

// The pictures of a sheet decoded by its layout at the size its output will draw them, held
// for the renderer, so that a picture drawn larger than its cell on the screen is decoded once
// instead of once for the cell and again for the output. Used where the output's scale is known
// before the layout (a sheet written as a picture at a given resolution); the window, which is
// printed at a scale chosen later, holds none. Safe to use from the decoding threads.
class OutputPictures {
public:
    // `scale`: device units of the output per twip. `budget`: the most bytes held at once;
    // a picture beyond it is decoded again when drawn.
    OutputPictures(double scale, qint64 budget);

    double scale() const { return scale_; }

    // Keeps `image`, the result of decoding `path` at its own size, when the budget allows; an
    // opaque picture is held in three bytes a pixel, which it gives back exactly.
    bool keep(const QString& path, const QImage& image);
    // A picture kept for `path` at `size`, given up by the store; null when none is.
    QImage take(const QString& path, QSize size);
    // Forgets every picture (after the sheet is drawn).
    void clear();

private:
    struct Held {
        QImage image;
        QImage::Format format;  // the format it was decoded in
        qint64 bytes = 0;       // as counted against the budget
    };
    const double scale_;
    const qint64 budget_;
    QMutex mutex_;
    qint64 bytes_ = 0;
    QHash<QString, std::vector<Held>> held_;
};

}  // namespace kumi
