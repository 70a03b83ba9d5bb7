#include "platform/reading.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace kumi {

namespace {

QString describe(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// Grows in steps of this much past what the file reported, so a file that grows while it is
// read costs no more than its limit.
constexpr qint64 kGrowStep = qint64(1) << 20;

}  // namespace

RegularFile::~RegularFile()
{
    close();
}

void RegularFile::fail(ReadFault fault, const QString& error)
{
    close();
    fault_ = fault;
    error_ = error;
}

void RegularFile::close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool RegularFile::open(const QString& path)
{
    close();
    fault_ = ReadFault::None;
    error_.clear();
    size_ = 0;
    mtime_ = -1;
    if (path.isEmpty()) {
        fail(ReadFault::NotFound, QStringLiteral("no file given"));
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened: opening some devices does something by itself (a tape
    // rewinds, a terminal becomes the controlling one).
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR)
            fail(ReadFault::NotFound, QStringLiteral("file not found"));
        else
            fail(ReadFault::Unreadable, QStringLiteral("cannot open file: %1").arg(describe(e)));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        fail(ReadFault::NotRegular,
             QStringLiteral("not a regular file: %1").arg(kindOf(st.st_mode)));
        return false;
    }
    // The name may have been pointed elsewhere since: O_NONBLOCK keeps a FIFO from holding the
    // open, and the opened descriptor is what is checked.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        fail(e == ENOENT ? ReadFault::NotFound
                         : (e == ENXIO ? ReadFault::NotRegular : ReadFault::Unreadable),
             QStringLiteral("cannot open file: %1").arg(describe(e)));
        return false;
    }
    fd_ = fd;
    if (::fstat(fd, &st) != 0) {
        fail(ReadFault::Unreadable, QStringLiteral("cannot open file: %1").arg(describe(errno)));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        fail(ReadFault::NotRegular,
             QStringLiteral("not a regular file: %1").arg(kindOf(st.st_mode)));
        return false;
    }
    // Reads of a regular file then block as usual (O_NONBLOCK means nothing to most file
    // systems, but a few network ones honour it).
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size_ = qint64(st.st_size);
    mtime_ = qint64(st.st_mtim.tv_sec);
    return true;
}

qint64 RegularFile::read(char* data, qint64 max)
{
    if (fd_ < 0 || max < 0) return -1;
    for (;;) {
        const ssize_t n = ::read(fd_, data, size_t(max));
        if (n >= 0) return qint64(n);
        if (errno != EINTR) return -1;
    }
}

bool RegularFile::seek(qint64 position)
{
    return fd_ >= 0 && ::lseek(fd_, off_t(position), SEEK_SET) == off_t(position);
}

QByteArray RegularFile::readStart(qint64 limit)
{
    QByteArray data;
    if (fd_ < 0 || limit <= 0) return data;
    if (!seek(0)) {
        fault_ = ReadFault::Unreadable;
        error_ = QStringLiteral("cannot read file");
        return data;
    }
    try {
        qint64 capacity = std::min(limit, std::max<qint64>(size_, 0));
        data.resize(qsizetype(capacity));
        qint64 got = 0;
        auto failed = [this] {
            fault_ = ReadFault::Unreadable;
            error_ = QStringLiteral("cannot read file: %1").arg(describe(errno));
            return QByteArray();
        };
        for (;;) {
            if (got == capacity) {
                if (capacity >= limit) break;
                // Read as long as the file said; whether it has grown since is asked with a
                // small buffer, so the usual file costs no larger allocation.
                char more[4096];
                const qint64 n = read(more, std::min<qint64>(sizeof more, limit - capacity));
                if (n < 0) return failed();
                if (n == 0) break;
                capacity = std::min(limit, std::max(capacity + kGrowStep, got + n));
                data.resize(qsizetype(capacity));
                std::memcpy(data.data() + got, more, size_t(n));
                got += n;
                continue;
            }
            const qint64 n = read(data.data() + got, capacity - got);
            if (n < 0) return failed();
            if (n == 0) break;
            got += n;
        }
        data.resize(qsizetype(got));
    } catch (const std::bad_alloc&) {
        fault_ = ReadFault::OutOfMemory;
        error_ = QStringLiteral("out of memory reading %1 bytes").arg(limit);
        return {};
    }
    return data;
}

QByteArray RegularFile::readAll(qint64 limit)
{
    if (fd_ < 0) return {};
    if (size_ > limit) {
        fault_ = ReadFault::TooLarge;
        error_ = QStringLiteral("file too large (%1 bytes)").arg(size_);
        return {};
    }
    // One byte past the limit tells a file that grew beyond it.
    QByteArray data = readStart(limit + 1);
    if (fault_ != ReadFault::None) return {};
    if (data.size() > limit) {
        fault_ = ReadFault::TooLarge;
        error_ = QStringLiteral("file too large (more than %1 bytes)").arg(limit);
        return {};
    }
    return data;
}

FileBytes readRegularFile(const QString& path, qint64 limit)
{
    FileBytes out;
    RegularFile file(path);
    if (file.isOpen()) out.bytes = file.readAll(limit);
    out.fault = file.fault();
    out.error = file.error();
    if (!out.ok()) out.bytes.clear();
    return out;
}

}  // namespace kumi
