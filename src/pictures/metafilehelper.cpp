#include "metafilehelper.h"

#include <QFile>
#include <QScopeGuard>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace kumi::detail {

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

namespace {

using Clock = std::chrono::steady_clock;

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
Exchange exchange(Child& child, const QByteArray& request, AnswerReader& answer,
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

}  // namespace

std::optional<Metafile> inHelper(const QString& program, const MetafileRequest& request,
                                 Clock::duration limit, Clock::duration& work)
{
    // Whatever it has done, a helper is not waited for much longer than the work it may do: on
    // a busy machine that is the time a person waits, and one that waits on something does no
    // work at all.
    const Clock::time_point latest = Clock::now() + limit + std::chrono::milliseconds(300);
    Child child;
    const auto account = qScopeGuard([&] {
        child.end();
        work = child.work;
    });
    if (!start(program, child)) return std::nullopt;
    AnswerReader answer(request);
    const Exchange e = exchange(child, encodeRequest(request), answer, limit, latest);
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

}  // namespace kumi::detail
