#include "metafilehelper.h"

#include "helperprocess.h"

#include <QScopeGuard>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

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
    return spawnHelper(program, SOCK_STREAM, nullptr, child.pid, child.socket);
}

enum class Exchange { Done, TimeUp, Broken };

// Sends the request and reads the answer until it is whole; gives up when the helper has
// worked `limit`, or at `latest` whatever it has done (a helper that waits on something).
Exchange exchange(Child& child, const QByteArray& request, AnswerReader& answer,
                  Clock::duration limit, Clock::time_point latest)
{
    qint64 sent = 0;
    for (;;) {
        if (Clock::now() >= latest || processorTime(child.pid) > limit) return Exchange::TimeUp;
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
