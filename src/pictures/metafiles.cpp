// Windows metafiles are drawn by libwmf in the helper program (picturehelper.h), one process a
// call, ended when the file's time is up: a record whose cost cannot be known before libwmf runs
// it, a hang or a crash inside libwmf then costs the program nothing. Without the helper they are
// drawn in this process, within the same bounds as far as they can be kept there.

#include "metafilehelper.h"
#include "metafileprotocol.h"
#include "picturehelper.h"
#include "wmf.h"

#include <QCryptographicHash>
#include <QHash>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace kumi {

namespace {

using Clock = std::chrono::steady_clock;
using detail::failed;
using detail::Metafile;
using detail::MetafileRequest;
using detail::tooSlow;

// ---------------------------------------------------------------------------------------------
// Time spent on each metafile, by its bytes: the layout measures and draws a file, the viewer
// draws it again, the printout once more; all of it together is bounded.

struct Account {
    std::mutex busy;  // one call on a file at a time, so the time adds up exactly
    Clock::duration spent{};
    bool gaveUp = false;
    std::optional<Metafile> size;  // the measure, without an image
};

class Accounts {
public:
    std::shared_ptr<Account> of(const QByteArray& data)
    {
        const QByteArray key = QCryptographicHash::hash(data, QCryptographicHash::Sha1);
        std::lock_guard lock(mutex_);
        auto it = accounts_.find(key);
        if (it != accounts_.end()) return it.value();
        // The oldest files are forgotten first; a forgotten file starts afresh.
        if (order_.size() >= kKept) {
            accounts_.remove(order_.front());
            order_.pop_front();
        }
        auto account = std::make_shared<Account>();
        accounts_.insert(key, account);
        order_.push_back(key);
        return account;
    }

private:
    static constexpr size_t kKept = 4096;
    std::mutex mutex_;
    QHash<QByteArray, std::shared_ptr<Account>> accounts_;
    std::deque<QByteArray> order_;
};

Accounts& accounts()
{
    static Accounts a;
    return a;
}

bool placeable(const QByteArray& data)
{
    return data.size() >= 4 && (uchar(data[0]) | (uchar(data[1]) << 8) | (uchar(data[2]) << 16) |
                                (quint32(uchar(data[3])) << 24)) == detail::kPlaceableKey;
}

Metafile play(const QByteArray& data, bool render, QSize size, qint64 maxPixels, int maxSide)
{
    // A placeable file's measure is its header's: libwmf is not asked, and it costs nothing.
    if (!render && placeable(data))
        return detail::playMetafile(data, false, size, maxPixels, maxSide,
                                    detail::threadWork() + detail::kMetafileTimeBudget);
    const std::shared_ptr<Account> account = accounts().of(data);
    std::lock_guard lock(account->busy);
    if (account->gaveUp) return tooSlow();
    if (!render && account->size) return *account->size;
    const Clock::duration left = detail::kMetafileTimeBudget - account->spent;
    if (left <= detail::kMetafileQuickCall) {
        account->gaveUp = true;
        return tooSlow();
    }
    MetafileRequest request;
    request.render = render;
    request.size = size;
    request.maxPixels = maxPixels;
    request.maxSide = maxSide;
    request.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    request.data = data;
    std::optional<Metafile> m;
    const QString program = pictureHelper();
    // The helper's work is counted (processor time, which other programs running at the same
    // time do not stretch), starting it included.
    Clock::duration work{};
    if (!program.isEmpty()) m = detail::inHelper(program, request, left, work);
    // libwmf runs only in the helper, within its limits: without one the metafile is not drawn.
    if (!m)
        return detail::failed(PictureFault::Unreadable,
                              QStringLiteral("the picture helper could not be started"));
    // A file drawn quickly may be asked for again and again (a slide show): only what a drawing
    // takes beyond that is counted against it.
    if (m->fault == PictureFault::TooSlow) {
        // Given up when its time was spent; ended sooner, on a busy machine, it is counted at
        // least half its time, so it gets one more try at most.
        account->spent += std::max(work, left / 2);
        account->gaveUp =
            account->spent >= detail::kMetafileTimeBudget - detail::kMetafileQuickCall;
    } else {
        account->spent += m->error.isEmpty()
                              ? std::max(Clock::duration::zero(), work - detail::kMetafileQuickCall)
                              : work;
        if (!render || m->error.isEmpty()) {
            Metafile measure = *m;
            measure.image = QImage();
            account->size = measure;
        }
    }
    // A picture larger than is drawn comes at the largest size of its shape within that: scaled
    // up to the size asked for (at most twice its sides), pixel by pixel, which takes a tenth of
    // the time smoothing would.
    if (render && m->error.isEmpty() && !m->image.isNull()) {
        const QSize wanted = size.isEmpty() ? m->pixels : size;
        if (m->image.size() != wanted) {
            m->image = m->image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            if (m->image.isNull())
                return failed(PictureFault::OutOfMemory,
                              QStringLiteral("out of memory for %1 x %2 picture")
                                  .arg(wanted.width())
                                  .arg(wanted.height()));
        }
    }
    return *m;
}

}  // namespace

namespace detail {

Metafile readMetafileSize(const QByteArray& data, qint64 maxPixels, int maxSide)
{
    return play(data, false, QSize(), maxPixels, maxSide);
}

Metafile renderMetafile(const QByteArray& data, QSize size, qint64 maxPixels, int maxSide)
{
    return play(data, true, size, maxPixels, maxSide);
}

}  // namespace detail

}  // namespace kumi
