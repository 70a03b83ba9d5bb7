#include "platform/files.h"

#include "platform/reasons.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace kumi {

bool fileExists(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && !info.isDir();
}

bool folderExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

qint64 fileLength(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) return -1;
    return info.size();
}

QString modificationText(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) return {};
    return info.lastModified().toString(QStringLiteral("yyyy/MM/dd H:mm:ss"));
}

bool deleteFile(const QString& path)
{
    return QFile::remove(path);
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString currentFolder()
{
    return QDir::currentPath();
}

bool setCurrentFolder(const QString& path)
{
    return QDir::setCurrent(path);
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty()) return name;
    if (folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

namespace {

// A file that takes every byte of a write or fails with the system's reason. A file's own write
// stops short on a full disk without a word and only the next one is refused, with the reason;
// so what is left is written again at once. A failure is remembered: some writers (Qt's PDF
// writer) go on as if nothing had happened, and the next write would clear it.
template <typename File>
class WholeWrites final : public File {
public:
    using File::File;
    bool failed() const { return failed_; }
    QString reason() const { return reason_; }

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        qint64 done = 0;
        while (done < length) {
            const qint64 n = File::writeData(data + done, length - done);
            if (n <= 0) {
                if (!failed_) reason_ = this->errorString();
                failed_ = true;
                return -1;
            }
            done += n;
        }
        return done;
    }

private:
    bool failed_ = false;
    QString reason_;
};

// Runs `write` on the file; a failure, seen by `write` or only by the file, has its reason in
// `error` unless `write` gave its own.
template <typename File>
bool writeWhole(WholeWrites<File>& file, const std::function<bool(QIODevice&)>& write,
                QString* error)
{
    const bool written = write(file);
    if (written && !file.failed()) return true;
    if (error && (error->isEmpty() || written))
        *error = file.failed() ? file.reason() : file.errorString();
    return false;
}

// Replaces the symbolic link at `path` by a new file written through a temporary file beside it;
// whatever the link points at stays as it was.
bool replaceLink(const QString& path, const std::function<bool(QIODevice&)>& write, QString* error)
{
    const QFileInfo link(path);
    WholeWrites<QTemporaryFile> file(link.absolutePath() + QStringLiteral("/.") + link.fileName() +
                                     QStringLiteral(".XXXXXX"));
    if (!file.open()) {
        if (error) *error = file.errorString();
        return false;
    }
    if (!writeWhole(file, write, error)) return false;
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        if (error) *error = file.errorString();
        return false;
    }
    // The new file gets the permissions of any new file, not the private ones of a temporary.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file.handle(), 0666 & ~mask) != 0 ||
        ::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(path).constData()) != 0) {
        if (error) *error = systemReason(errno);
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

}  // namespace

namespace {

bool writeThroughTemporary(const QString& path, const std::function<bool(QIODevice&)>& write,
                           QString* error)
{
    const QFileInfo target(path);
    // Never written through: a link's target may be anywhere, even another user's photo.
    if (target.isSymLink()) return replaceLink(path, write, error);
    if (target.exists() && !target.isWritable()) {
        if (error) *error = QStringLiteral("読み出し専用のファイルで、書き込めません");
        return false;
    }
    WholeWrites<QSaveFile> file(path);
    // Unbuffered: a write that fails says so at once, with its reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error) *error = file.errorString();
        return false;
    }
    // The reason is taken before cancelling, which replaces it with its own words.
    if (!writeWhole(file, write, error)) {
        file.cancelWriting();
        return false;
    }
    // The commit does not report a buffered write that fails on flush (a full disk), nor a
    // failed sync; check both before the rename makes the file the real one.
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace

bool writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                         QString* error)
{
    if (writeThroughTemporary(path, write, error)) return true;
    // The reason is shown in a Japanese message.
    if (error) *error = shownReason(*error);
    return false;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    return writeFileAtomically(
        path, [&bytes](QIODevice& out) { return out.write(bytes) == bytes.size(); }, error);
}

}  // namespace kumi
