#pragma once

// Runs a reference tool (or this benchmark again) as a child process with a time limit.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace kumibench {

// Runs `args` (the program's full path first) with no input, its output into `out` (or
// /dev/null) and its errors into /dev/null. Milliseconds it took; negative when it was stopped
// at `limitSeconds`; 0 when it could not be started.
inline double runTool(const QList<QByteArray>& args, double limitSeconds, const QString& out = {})
{
    using Clock = std::chrono::steady_clock;
    std::vector<char*> argv;
    for (const QByteArray& a : args) argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    const QByteArray output = out.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(out);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return 0;
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::duration<double>(Clock::now() - start).count() > limitSeconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace kumibench
