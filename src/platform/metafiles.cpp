#include "metafiles.h"

#include "metafileprotocol.h"
#include "wmf.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QScopeGuard>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

extern char** environ;

namespace kumi {

namespace {

using Clock = std::chrono::steady_clock;
using detail::Metafile;
using detail::MetafileRequest;

struct HelperChoice {
    std::mutex mutex;
    QString named;  // by setMetafileHelper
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

QString findHelper()
{
    HelperChoice& choice = helperChoice();
    std::lock_guard lock(choice.mutex);
    if (!choice.named.isEmpty()) return isProgram(choice.named) ? choice.named : QString();
    if (!choice.found) {
        choice.found = QString();
        if (QCoreApplication::instance()) {
            const QString dir = QCoreApplication::applicationDirPath();
            const QString name = QString::fromLatin1(kMetafileHelperName);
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

Metafile failed(PictureFault fault, const QString& error)
{
    Metafile m;
    m.fault = fault;
    m.error = error;
    return m;
}

Metafile tooSlow()
{
    return failed(PictureFault::TooSlow, QStringLiteral("metafile took too long to draw"));
}

// ---------------------------------------------------------------------------------------------
// The helper process

class Child {
public:
    ~Child() { end(); }
    pid_t pid = -1;
    int socket = -1;
    Clock::duration work{};  // the processor time it took, once collected

    // Ends the process (when still running) and collects it.
    int end()
    {
        if (socket >= 0) ::close(socket);
        socket = -1;
        int status = 0;
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            reap(0, status);
        }
        return status;
    }
    // Collects the process once it has ended by itself, waiting at most until `deadline`;
    // ends it then. The status, or -1 when it had to be ended.
    int collect(Clock::time_point deadline)
    {
        if (socket >= 0) ::close(socket);
        socket = -1;
        int status = 0;
        while (pid > 0) {
            if (reap(WNOHANG, status)) return status;
            if (Clock::now() >= deadline) {
                end();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return status;
    }

private:
    bool reap(int options, int& status)
    {
        rusage usage{};
        pid_t r;
        do {
            r = ::wait4(pid, &status, options, &usage);
        } while (r < 0 && errno == EINTR);
        if (r == 0) return false;
        pid = -1;
        if (r > 0)
            work = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        return true;
    }
};

bool start(const QString& program, Child& child)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The helper's signals start as any new program's, whatever this process blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const QByteArray path = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = -1;
    const int e = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    if (e != 0) {
        ::close(pair[0]);
        return false;
    }
    child.pid = pid;
    child.socket = pair[0];
    ::fcntl(child.socket, F_SETFL, ::fcntl(child.socket, F_GETFL) | O_NONBLOCK);
    return true;
}

enum class Exchange { Done, TimeUp, Broken };

// The processor time a running process has taken so far (/proc/<pid>/stat, in clock ticks).
Clock::duration workOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = stat.read(1024);
    // Past the program's name, which may hold spaces: state, then utime and stime are the 12th
    // and 13th fields.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return {};
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    const qint64 used = fields[11].toLongLong() + fields[12].toLongLong();
    return std::chrono::microseconds(used * 1000000 / std::max(1L, ticks));
}

// Sends the request and reads the answer until it is whole; gives up when the helper has
// worked `limit`, or at `latest` whatever it has done (a helper that waits on something).
Exchange exchange(Child& child, const QByteArray& request, detail::AnswerReader& answer,
                  Clock::duration limit, Clock::time_point latest)
{
    qint64 sent = 0;
    for (;;) {
        if (Clock::now() >= latest || workOf(child.pid) > limit) return Exchange::TimeUp;
        // Looked at again after a few milliseconds: the helper's work is counted in ticks.
        pollfd fd{child.socket, short(POLLIN | (sent < request.size() ? POLLOUT : 0)), 0};
        const int ready = ::poll(&fd, 1, 10);
        if (ready < 0 && errno != EINTR) return Exchange::Broken;
        if (ready <= 0) continue;
        if ((fd.revents & POLLOUT) && sent < request.size()) {
            const ssize_t n = ::send(child.socket, request.constData() + sent,
                                     size_t(request.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EINTR) return Exchange::Broken;
            if (n > 0) sent += n;
        }
        if (fd.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n =
                ::recv(child.socket, answer.next(), size_t(answer.wanted()), MSG_DONTWAIT);
            if (n == 0) return Exchange::Broken;  // ended before the answer was whole
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                return Exchange::Broken;
            }
            if (!answer.received(n)) return Exchange::Broken;
            if (answer.whole()) return Exchange::Done;
        }
    }
}

// The helper's answer, or nothing when the helper could not be started at all. `work`: the
// processor time it took.
std::optional<Metafile> inHelper(const QString& program, const MetafileRequest& request,
                                 Clock::duration limit, Clock::duration& work)
{
    // Started, read and written within a small part of its time even on a busy machine; a
    // helper that has not answered by then is waiting on something, not working.
    const Clock::time_point latest = Clock::now() + 4 * limit + std::chrono::seconds(1);
    Child child;
    const auto account = qScopeGuard([&] {
        child.end();
        work = child.work;
    });
    if (!start(program, child)) return std::nullopt;
    detail::AnswerReader answer(request);
    const Exchange e = exchange(child, detail::encodeRequest(request), answer, limit, latest);
    if (e == Exchange::TimeUp) return tooSlow();
    if (e == Exchange::Done) {
        child.collect(latest);
        return answer.take();
    }
    Metafile m = answer.take();
    if (m.fault == PictureFault::OutOfMemory) return m;  // no room here for its picture
    const int status = child.collect(latest);
    if (status < 0) return tooSlow();
    // Ended without a whole answer: libwmf crashed on the file or ran out of memory.
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGKILL || WTERMSIG(status) == SIGXCPU))
        return tooSlow();
    return failed(PictureFault::Corrupt,
                  QStringLiteral("metafile could not be drawn (the renderer ended on it)"));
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
    if (left <= Clock::duration::zero()) {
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
    const QString program = metafileHelper();
    // The helper's work is counted (processor time, which other programs running at the same
    // time do not stretch), starting it included.
    Clock::duration work{};
    if (!program.isEmpty()) m = inHelper(program, request, left, work);
    if (!m) {
        const Clock::duration before = detail::threadWork();
        m = detail::playMetafile(data, render, size, maxPixels, maxSide, before + left);
        work = detail::threadWork() - before;
    }
    // A file drawn quickly may be asked for again and again (a slide show): only what a drawing
    // takes beyond that is counted against it.
    if (m->fault == PictureFault::TooSlow) {
        account->spent = detail::kMetafileTimeBudget;
        account->gaveUp = true;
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

void setMetafileHelper(const QString& program)
{
    HelperChoice& choice = helperChoice();
    std::lock_guard lock(choice.mutex);
    choice.named = program;
}

QString metafileHelper()
{
    return findHelper();
}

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
