/*
 * Sends and receives one whole message over a socket, with at most one file descriptor carried
 * alongside it as SCM_RIGHTS control data. The sender attaches a descriptor only when one is
 * given. The receiver keeps the first descriptor it finds and closes any others, and reports a
 * message that cannot be read whole as the end of the conversation, keeping nothing.
 */
#include "pictureprotocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kumi::detail {

bool sendMessage(int socket, const QByteArray& message, int passed)
{
    iovec part{const_cast<char*>(message.constData()), size_t(message.size())};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // Room for exactly one descriptor; it is attached only when `passed` is not negative.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (passed >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &passed, sizeof(int));
    }
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a peer that has gone into an error return rather than SIGPIPE.
        n = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == message.size();
}

Received receiveMessage(int socket, bool wait)
{
    Received r;
    r.message.resize(kMaxMessageBytes);
    iovec part{r.message.data(), size_t(r.message.size())};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // Room for more descriptors than are ever sent, so that extra ones are received (and closed)
    // rather than cut off.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n;
    do {
        // MSG_CMSG_CLOEXEC marks received descriptors close-on-exec, so programs started later do
        // not inherit them.
        n = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT));
    } while (n < 0 && errno == EINTR);
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // The control block's length past its header, in ints: CMSG_LEN(8) gives two descriptors.
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            if (r.passed < 0)
                r.passed = fd;
            else
                ::close(fd);
        }
    }
    // Without `wait`, nothing waiting gives an empty message that is not ended, so the caller
    // polls again.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        r.message.clear();
        return r;
    }
    // An end that is gone, a failed read or a message cut short (larger than any sent) all end
    // the conversation.
    if (n <= 0 || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        if (r.passed >= 0) ::close(r.passed);
        r.passed = -1;
        r.message.clear();
        r.ended = true;
        return r;
    }
    r.message.resize(n);
    return r;
}

}  // namespace kumi::detail
