#include "picturehelper.h"

#include "helperprocess.h"
#include "platform/reading.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace kumi {

namespace {

using Clock = std::chrono::steady_clock;

struct HelperChoice {
    std::mutex mutex;
    QString named;  // by setPictureHelper
    std::optional<QString> found;
};

HelperChoice& helperChoice()
{
    static HelperChoice choice;
    return choice;
}

bool isProgram(const QString& path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    return !path.isEmpty() && ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(name.constData(), X_OK) == 0;
}

}  // namespace

void setPictureHelper(const QString& program)
{
    HelperChoice& choice = helperChoice();
    std::lock_guard lock(choice.mutex);
    choice.named = program;
}

QString pictureHelper()
{
    HelperChoice& choice = helperChoice();
    std::lock_guard lock(choice.mutex);
    if (!choice.named.isEmpty()) return isProgram(choice.named) ? choice.named : QString();
    if (!choice.found) {
        choice.found = QString();
        if (QCoreApplication::instance()) {
            const QString dir = QCoreApplication::applicationDirPath();
            const QString name = QString::fromLatin1(kPictureHelperName);
            for (const QString& candidate :
                 {dir + QLatin1Char('/') + name,
                  QDir::cleanPath(dir + QStringLiteral("/../lib/kumishashin/") + name)}) {
                if (isProgram(candidate)) {
                    choice.found = candidate;
                    break;
                }
            }
        }
    }
    return *choice.found;
}

namespace detail {

// A helper process kept running, and what it has been asked.
struct Helper {
    pid_t pid = -1;
    int socket = -1;
    QString program;
    int status = 0;  // once it has ended

    ~Helper() { end(); }
    void end()
    {
        if (socket >= 0) ::close(socket);
        socket = -1;
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            pid_t r;
            do {
                r = ::waitpid(pid, &status, 0);
            } while (r < 0 && errno == EINTR);
            pid = -1;
        }
    }
    // Collects the process when it has ended by itself (within a moment); ends it otherwise.
    void collect()
    {
        if (socket >= 0) ::close(socket);
        socket = -1;
        for (int i = 0; i < 100 && pid > 0; ++i) {
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno != EINTR)) {
                pid = -1;
                return;
            }
            QThread::msleep(1);
        }
        end();
    }
};

namespace {

class Pool {
public:
    // A helper for one file: one waiting, a new one while there are fewer than the count, or the
    // next one done. Null when the helper program cannot be started.
    Helper* take()
    {
        const QString program = pictureHelper();
        if (program.isEmpty()) return nullptr;
        std::unique_lock lock(mutex_);
        for (;;) {
            while (!idle_.empty()) {
                Helper* h = idle_.back();
                idle_.pop_back();
                // One that has ended meanwhile, or was made from another program, is let go.
                if (h->program == program && ::waitpid(h->pid, &h->status, WNOHANG) == 0) return h;
                if (h->pid > 0 && ::waitpid(h->pid, &h->status, WNOHANG) != 0) h->pid = -1;
                --running_;
                delete h;
            }
            if (running_ < pictureHelperCount()) break;
            freed_.wait(lock);
        }
        ++running_;
        lock.unlock();
        auto* h = new Helper;
        h->program = program;
        if (!spawnHelper(program, SOCK_SEQPACKET, "--pictures", h->pid, h->socket)) {
            give(h, false);
            return nullptr;
        }
        return h;
    }

    // Back from a file: kept for the next one when it answered as it should, ended otherwise.
    void give(Helper* h, bool healthy)
    {
        if (!healthy) {
            delete h;  // ends it
            h = nullptr;
        }
        std::lock_guard lock(mutex_);
        if (h)
            idle_.push_back(h);
        else
            --running_;
        freed_.notify_one();
    }

    void endIdle()
    {
        std::vector<Helper*> ending;
        {
            std::lock_guard lock(mutex_);
            ending.swap(idle_);
            running_ -= int(ending.size());
            freed_.notify_all();
        }
        for (Helper* h : ending) delete h;
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Helper*> idle_;
    int running_ = 0;
};

Pool& pool()
{
    static Pool* p = new Pool;  // never destroyed: workers may still give helpers back at exit
    return *p;
}

enum class Exchange { Done, TimeUp, Broken };

// How long a helper may do no work at all before it is taken to be waiting on something that
// does not come (a file on a stalled network share); a busy machine slows a helper but still lets
// it work now and then.
constexpr std::chrono::seconds kIdleLimit{5};

// Sends `request` (with `passed`) and waits for the answer; gives up when the helper has worked
// `time` since (its processor time, which other programs at work on the machine do not stretch),
// when it has done no work for a while, and in any case after ten times that time.
Exchange exchange(Helper& h, const QByteArray& request, int passed, std::chrono::milliseconds time,
                  Received& answer)
{
    const Clock::duration before = processorTime(h.pid);
    const Clock::time_point start = Clock::now();
    const Clock::time_point latest = start + std::max<Clock::duration>(10 * time, 30 * kIdleLimit);
    Clock::duration worked = before;
    Clock::time_point lastWork = start;
    if (!sendMessage(h.socket, request, passed)) return Exchange::Broken;
    for (;;) {
        pollfd fd{h.socket, POLLIN, 0};
        const int ready = ::poll(&fd, 1, 10);
        if (ready < 0 && errno != EINTR) return Exchange::Broken;
        if (ready > 0) {
            answer = receiveMessage(h.socket, false);
            if (answer.ended) return Exchange::Broken;
            if (!answer.message.isEmpty()) return Exchange::Done;
        }
        const Clock::time_point now = Clock::now();
        const Clock::duration work = processorTime(h.pid);
        if (work != worked) {
            worked = work;
            lastWork = now;
        }
        if (work - before > time || now - lastWork > kIdleLimit || now >= latest)
            return Exchange::TimeUp;
    }
}

// Why a helper that ended without answering did: its limits, or the decoder crashed on the file.
void brokenFault(Helper& h, PictureFault& fault, QString& error)
{
    h.collect();
    const int status = h.status;
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
        fault = PictureFault::TooSlow;
        error = QStringLiteral("the picture helper was ended at its time limit");
    } else {
        fault = PictureFault::Corrupt;
        error = WIFSIGNALED(status) ? QStringLiteral("the decoder ended on the picture (signal %1)")
                                          .arg(WTERMSIG(status))
                                    : QStringLiteral("the picture helper ended without an answer");
    }
}

QString errorText(const QByteArray& message, qsizetype at, qint32 bytes)
{
    if (bytes <= 0) return {};
    return QString::fromUtf8(message.mid(at, bytes));
}

bool validFault(qint32 fault)
{
    return fault >= qint32(PictureFault::None) && fault <= qint32(PictureFault::NoPreview);
}

void unmapImage(void* info)
{
    const auto* mapping = static_cast<const std::pair<void*, size_t>*>(info);
    ::munmap(mapping->first, mapping->second);
    delete mapping;
}

// The pixels of `fd` (a sealed memfd of at least `size`'s rows) as a picture of that size,
// mapped; null, with the fault, when it is not such memory or cannot be mapped.
QImage mapPixels(int fd, QSize size, bool alpha, PictureFault& fault)
{
    fault = PictureFault::Corrupt;
    const size_t bytes = size_t(size.width()) * size_t(size.height()) * 4;
    struct stat st {};
    // Sealed against shrinking, the memory cannot be cut from under the picture (which would
    // end the program at the next read); a file of the user's cannot be sealed, so it is no
    // stand-in either. Mapped privately, nothing written to the picture goes back to the helper.
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK) || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        size_t(st.st_size) < bytes || bytes == 0)
        return {};
    fault = PictureFault::OutOfMemory;
    void* at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) return {};
    auto* mapping = new std::pair<void*, size_t>(at, bytes);
    QImage image(static_cast<uchar*>(at), size.width(), size.height(), qsizetype(size.width()) * 4,
                 alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32, unmapImage,
                 mapping);
    if (image.isNull()) unmapImage(mapping);
    return image;
}

QByteArray readAllOf(int fd, qint64 bytes)
{
    QByteArray out;
    out.resize(qsizetype(bytes));
    qint64 done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(bytes - done), done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        done += n;
    }
    return out;
}

}  // namespace

int pictureHelperCount()
{
    return std::clamp(QThread::idealThreadCount(), 2, 4);
}

HelperSession::HelperSession(RegularFile& file, HelperFormat format, qint64 maxPixels, int maxSide,
                             std::chrono::milliseconds time)
{
    OpenRequest request{};
    std::memcpy(request.magic, kOpenMagic, sizeof request.magic);
    request.format = format;
    request.maxSide = maxSide;
    request.maxPixels = maxPixels;
    request.cpuMilliseconds = time.count();
    helper_ = pool().take();
    if (!helper_) return;
    Received answer;
    const Exchange e = exchange(*helper_, message(request), file.handle(), time, answer);
    available_ = true;
    const auto closePassed = [&answer] {
        if (answer.passed >= 0) ::close(answer.passed);
        answer.passed = -1;
    };
    if (e == Exchange::TimeUp) {
        info_.fault = PictureFault::TooSlow;
        info_.error = QStringLiteral("the picture's header took too long to read");
        return;
    }
    if (e == Exchange::Broken) {
        brokenFault(*helper_, info_.fault, info_.error);
        return;
    }
    InfoAnswer a{};
    const qsizetype tail = qsizetype(sizeof a);
    const bool sane =
        readHeader(answer.message, kInfoMagic, a) && validFault(a.fault) && a.errorBytes >= 0 &&
        a.errorBytes <= kMaxErrorBytes && a.exifBytes >= 0 && a.exifBytes <= kMaxExifBytes &&
        answer.message.size() == tail + a.errorBytes + a.exifBytes &&
        (a.fault == qint32(PictureFault::None)) == (a.errorBytes == 0) && a.previewBytes >= 0 &&
        a.previewBytes <= file.size() && (a.previewBytes > 0) == (answer.passed >= 0);
    if (!sane) {
        closePassed();
        info_.fault = PictureFault::Corrupt;
        info_.error = QStringLiteral("the picture helper answered out of turn");
        return;
    }
    healthy_ = true;
    info_.fault = PictureFault(a.fault);
    info_.error = errorText(answer.message, tail, a.errorBytes);
    if (info_.fault != PictureFault::None) {
        closePassed();
        return;
    }
    info_.stored = QSize(a.width, a.height);
    info_.orientation = a.orientation >= 1 && a.orientation <= 8 ? a.orientation : 1;
    info_.alpha = a.alpha != 0;
    if (a.thumbnailWidth > 0 && a.thumbnailHeight > 0 && a.thumbnailWidth <= maxSide &&
        a.thumbnailHeight <= maxSide)
        info_.thumbnail = QSize(a.thumbnailWidth, a.thumbnailHeight);
    info_.exif = answer.message.mid(tail + a.errorBytes, a.exifBytes);
    if (a.previewBytes > 0) info_.preview = readAllOf(answer.passed, a.previewBytes);
    closePassed();
    const bool sized = a.width > 0 && a.height > 0 && a.width <= maxSide && a.height <= maxSide &&
                       qint64(a.width) * a.height <= maxPixels;
    if ((!sized && a.previewBytes == 0) || (a.previewBytes > 0 && info_.preview.isEmpty())) {
        info_ = {};
        info_.fault = PictureFault::Corrupt;
        info_.error = QStringLiteral("the picture helper answered with a size out of bounds");
    }
}

HelperSession::~HelperSession()
{
    if (helper_) pool().give(helper_, healthy_);
}

HelperPixels HelperSession::decode(bool thumbnail, QSize stored, int orientation,
                                   std::chrono::milliseconds time)
{
    HelperPixels out;
    if (!helper_ || !healthy_ || !info_.error.isEmpty()) {
        out.fault = PictureFault::Corrupt;
        out.error = QStringLiteral("the picture was not opened");
        return out;
    }
    const QSize own = thumbnail ? info_.thumbnail : info_.stored;
    const QSize drawn = stored.isEmpty() ? own : stored;
    const QSize expected = orientation >= 5 && orientation <= 8 ? drawn.transposed() : drawn;
    DecodeRequest request{};
    std::memcpy(request.magic, kDecodeMagic, sizeof request.magic);
    request.thumbnail = thumbnail ? 1 : 0;
    request.width = stored.isEmpty() ? 0 : stored.width();
    request.height = stored.isEmpty() ? 0 : stored.height();
    request.orientation = orientation;
    request.cpuMilliseconds = time.count();
    Received answer;
    const Exchange e = exchange(*helper_, message(request), -1, time, answer);
    healthy_ = false;  // until it has answered as it should
    if (e == Exchange::TimeUp) {
        out.fault = PictureFault::TooSlow;
        out.error = QStringLiteral("the picture took too long to decode");
        return out;
    }
    if (e == Exchange::Broken) {
        brokenFault(*helper_, out.fault, out.error);
        return out;
    }
    PixelsAnswer a{};
    const qsizetype tail = qsizetype(sizeof a);
    const bool sane =
        readHeader(answer.message, kPixelsMagic, a) && validFault(a.fault) && a.errorBytes >= 0 &&
        a.errorBytes <= kMaxErrorBytes && answer.message.size() == tail + a.errorBytes &&
        (a.fault == qint32(PictureFault::None)) == (a.errorBytes == 0) &&
        (a.fault == qint32(PictureFault::None)) == (answer.passed >= 0) &&
        (a.fault != qint32(PictureFault::None) || QSize(a.width, a.height) == expected);
    if (!sane) {
        if (answer.passed >= 0) ::close(answer.passed);
        out.fault = PictureFault::Corrupt;
        out.error = QStringLiteral("the picture helper answered out of turn");
        return out;
    }
    healthy_ = true;
    out.fault = PictureFault(a.fault);
    out.error = errorText(answer.message, tail, a.errorBytes);
    if (out.fault != PictureFault::None) return out;
    PictureFault refused = PictureFault::None;
    out.image = mapPixels(answer.passed, expected, a.alpha != 0, refused);
    ::close(answer.passed);
    if (out.image.isNull()) {
        out.fault = refused;
        out.error = QStringLiteral("the picture helper's pixels cannot be used");
    }
    return out;
}

}  // namespace detail

void endPictureHelpers()
{
    detail::pool().endIdle();
}

}  // namespace kumi
