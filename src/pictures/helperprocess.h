#pragma once

// Starting the helper program (helper/main.cpp) and watching it work: what the metafile calls
// (one process a call) and the picture helpers (kept running, one file at a time) share.
// Internal to pictures/.

#include <QString>

#include <sys/types.h>

#include <chrono>

namespace kumi::detail {

// Starts `program` with `argument` (none when null), its standard input and output one end of a
// new socket pair of `socketType` (SOCK_STREAM, SOCK_SEQPACKET), its standard error /dev/null and
// its signals as any new program's. The other end, non-blocking, goes to `socket`.
bool spawnHelper(const QString& program, int socketType, const char* argument, pid_t& pid,
                 int& socket);

// The processor time a running process has taken so far (counted in clock ticks).
std::chrono::steady_clock::duration processorTime(pid_t pid);

}  // namespace kumi::detail
