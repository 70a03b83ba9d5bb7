#pragma once

// The one way the program reads a file: pictures, thumbnails, sheet files, the settings file,
// the patterns and the palette all come through here. Only a regular file is read (a link to
// one is followed); a FIFO, a device, a socket or a folder is refused at once, without being
// opened for reading, so nothing waits on a writer that never comes and nothing reads a device
// that never ends. At most the caller's limit is read, whatever size the file reports or grows to.

#include <QByteArray>
#include <QString>

namespace kumi {

enum class ReadFault {
    None,
    NotFound,     // no such file
    NotRegular,   // a folder, FIFO, device or socket (or a link to one)
    Unreadable,   // there but cannot be opened or read (permissions, an I/O error)
    TooLarge,     // more bytes than the caller's limit
    OutOfMemory,  // the bytes could not be held
};

class RegularFile {
public:
    RegularFile() = default;
    explicit RegularFile(const QString& path) { open(path); }
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Opens without blocking (O_NONBLOCK) and keeps the file open only when the opened
    // descriptor is a regular file. False with fault() and error() set otherwise.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // The opened descriptor, to hand to a helper process that reads it; -1 when not open.
    int handle() const { return fd_; }

    ReadFault fault() const { return fault_; }
    QString error() const { return error_; }  // a detail in English for the developer
    // Of the opened file, as fstat gave them.
    qint64 size() const { return size_; }
    qint64 mtime() const { return mtime_; }  // seconds since 1970

    // Up to `max` bytes from the current position: 0 at the end, -1 on a read error.
    qint64 read(char* data, qint64 max);
    bool seek(qint64 position);
    // The whole file from its start when it holds at most `limit` bytes; otherwise an empty
    // array and TooLarge (also for a file that grew past the limit after it was opened).
    QByteArray readAll(qint64 limit);
    // Its first bytes, at most `limit`, from the start.
    QByteArray readStart(qint64 limit);

private:
    void fail(ReadFault fault, const QString& error);

    int fd_ = -1;
    qint64 size_ = 0;
    qint64 mtime_ = -1;
    ReadFault fault_ = ReadFault::None;
    QString error_;
};

struct FileBytes {
    QByteArray bytes;
    ReadFault fault = ReadFault::None;
    QString error;
    bool ok() const { return fault == ReadFault::None; }
};

// A whole regular file of at most `limit` bytes.
FileBytes readRegularFile(const QString& path, qint64 limit);

}  // namespace kumi
