/*
 * keep, take and clear share one byte count and one hash under a single mutex. keep reserves its
 * bytes under the lock, converts outside it, then stores the picture or gives the reservation
 * back. take matches path and exact size, removes the match and restores its format. One path may
 * hold several sizes at once.
 */
#include "sheet/outputpictures.h"

#include <QMutexLocker>
#include <algorithm>

namespace kumi {

OutputPictures::OutputPictures(double scale, qint64 budget) : scale_(scale), budget_(budget) {}

bool OutputPictures::keep(const QString& path, const QImage& image)
{
    if (image.isNull()) return false;
    // The fourth byte of an opaque picture is always full: it is put back when taken.
    const bool packed = image.format() == QImage::Format_RGB32;
    // An RGB32 picture counts three bytes a pixel: 1000 × 800 costs 2,400,000 bytes, not
    // 3,200,000.
    const qint64 bytes = qint64(image.width()) * image.height() * (packed ? 3 : image.depth() / 8);
    {
        QMutexLocker lock(&mutex_);
        // Reserving before the conversion keeps two threads from both passing the budget, while
        // the slow conversion runs unlocked.
        if (bytes_ + bytes > budget_) return false;
        bytes_ += bytes;
    }
    Held held{packed ? image.convertToFormat(QImage::Format_RGB888) : image, image.format(), bytes};
    QMutexLocker lock(&mutex_);
    // A failed conversion returns its reserved bytes.
    if (held.image.isNull()) {
        bytes_ -= bytes;
        return false;
    }
    held_[path].push_back(std::move(held));
    return true;
}

QImage OutputPictures::take(const QString& path, QSize size)
{
    Held found;
    {
        QMutexLocker lock(&mutex_);
        auto it = held_.find(path);
        if (it == held_.end()) return {};
        std::vector<Held>& same = *it;
        // Only an exact size matches; any other gives null, and the picture is decoded again.
        auto match = std::find_if(same.begin(), same.end(),
                                  [&](const Held& h) { return h.image.size() == size; });
        if (match == same.end()) return {};
        found = std::move(*match);
        same.erase(match);
        if (same.empty()) held_.erase(it);
        bytes_ -= found.bytes;
    }
    // A picture packed to three bytes goes back to its decoded format, RGB32.
    return found.image.format() == found.format ? found.image
                                                : found.image.convertToFormat(found.format);
}

void OutputPictures::clear()
{
    QMutexLocker lock(&mutex_);
    held_.clear();
    bytes_ = 0;
}

}  // namespace kumi
