#pragma once

#include <QImage>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <cmath>

namespace kumi::test {

// Writes a photo-like JPEG to `path`: light falling across it, a texture, and the grain of a
// camera, so that it compresses as photos do (the space a saved sheet takes is told from such).
inline void writePhoto(const QString& path, QSize size, int seed)
{
    QRandomGenerator rng{quint32(seed)};
    QImage image(size, QImage::Format_RGB32);
    const int base[3] = {int(rng.bounded(120)) + 60, int(rng.bounded(120)) + 60,
                         int(rng.bounded(120)) + 60};
    const double fx = 0.002 + rng.bounded(0.002), fy = 0.003 + rng.bounded(0.002);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double light = 0.6 + 0.4 * std::sin(x * fx) * std::sin(y * fy + seed);
            const double texture = 18 * std::sin(x * 0.05) * std::cos(y * 0.031);
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = std::clamp(
                    int(base[k] * light + texture * (k + 1) / 2 + int(rng.bounded(9)) - 4), 0, 255);
            row[x] = qRgb(c[0], c[1], c[2]);
        }
    }
    image.save(path, "JPEG", 90);
}

}  // namespace kumi::test
