// A stand-in for the picture helper that misbehaves as a decoder gone wrong would make the real one
// misbehave, chosen by KUMI_STANDIN: "loop" works on the first file for ever (a decoder in a
// loop), "crash" dies on it, "garbage" answers bytes that mean nothing, and the rest answer the
// header sanely (a 4 x 4 picture) and then the pixels wrongly: "unsealed" in memory the helper
// could still shrink, "short" in less memory than the picture needs, "resized" at another size
// than asked for.

#include "pictures/pictureprotocol.h"

#include <QByteArray>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

using namespace kumi::detail;

namespace {

int memory(qint64 bytes, bool sealed)
{
    const int fd = ::memfd_create("standin", MFD_CLOEXEC | (sealed ? MFD_ALLOW_SEALING : 0));
    if (fd < 0 || ::ftruncate(fd, bytes) != 0) std::_Exit(4);
    if (sealed) ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    return fd;
}

}  // namespace

int main()
{
    const QByteArray mode = qgetenv("KUMI_STANDIN");
    for (;;) {
        const Received r = receiveMessage(0, true);
        if (r.ended) return 0;
        if (r.passed >= 0) ::close(r.passed);
        if (mode == "loop") {
            volatile unsigned long spun = 0;
            for (;;) spun = spun + 1;
        }
        if (mode == "crash") std::abort();
        if (mode == "garbage") {
            sendMessage(0, QByteArray(64, 'x'));
            continue;
        }
        OpenRequest open{};
        if (readHeader(r.message, kOpenMagic, open)) {
            InfoAnswer a{};
            std::memcpy(a.magic, kInfoMagic, sizeof a.magic);
            a.width = a.height = 4;
            a.orientation = 1;
            sendMessage(0, message(a));
            continue;
        }
        PixelsAnswer a{};
        std::memcpy(a.magic, kPixelsMagic, sizeof a.magic);
        a.width = a.height = mode == "resized" ? 8 : 4;
        const int fd =
            memory(mode == "short" ? 16 : qint64(a.width) * a.height * 4, mode != "unsealed");
        sendMessage(0, message(a), fd);
        ::close(fd);
    }
}
