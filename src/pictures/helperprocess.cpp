/*
 * Starts a helper process connected through a local socket pair, and reads how much processor time
 * a process has used. spawnHelper() gives the child one end as both its standard input and output,
 * and keeps the other end, non-blocking, for the caller. processorTime() reads the Linux /proc
 * stat line, so a caller can poll it while the process runs. The two functions share no state.
 */
#include "helperprocess.h"

#include <QFile>
#include <QList>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace kumi::detail {

bool spawnHelper(const QString& program, int socketType, const char* argument, pid_t& pid,
                 int& socket)
{
    int pair[2];
    // Both ends are close-on-exec, so they do not leak into other children. The copies made by
    // dup2 onto 0 and 1 do not carry that flag.
    if (::socketpair(AF_UNIX, socketType | SOCK_CLOEXEC, 0, pair) != 0) return false;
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
    // SIGPIPE goes back to its default action in the child, whatever this process set for it.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const QByteArray path = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(argument), nullptr};
    const int e = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    if (e != 0) {
        ::close(pair[0]);
        pid = -1;
        return false;
    }
    socket = pair[0];
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    return true;
}

std::chrono::steady_clock::duration processorTime(pid_t pid)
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
    // For example, 250 ticks at 100 per second gives 2,500,000 µs (2.5 s). The max() guards
    // against sysconf returning 0 or -1.
    return std::chrono::microseconds(used * 1000000 / std::max(1L, ticks));
}

}  // namespace kumi::detail
