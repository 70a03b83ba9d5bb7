#include "platform/files.h"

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
#include <cstring>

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

// Replaces the symbolic link at `path` by a new file written through a temporary file beside it;
// whatever the link points at stays as it was.
bool replaceLink(const QString& path, const std::function<bool(QIODevice&)>& write, QString* error)
{
    const QFileInfo link(path);
    QTemporaryFile file(link.absolutePath() + QStringLiteral("/.") + link.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!file.open()) {
        if (error) *error = file.errorString();
        return false;
    }
    if (!write(file) || !file.flush() || ::fsync(file.handle()) != 0) {
        if (error && error->isEmpty()) *error = file.errorString();
        return false;
    }
    // The new file gets the permissions of any new file, not the private ones of a temporary.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file.handle(), 0666 & ~mask) != 0 ||
        ::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(path).constData()) != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

}  // namespace

bool writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                         QString* error)
{
    const QFileInfo target(path);
    // Never written through: a link's target may be anywhere, even another user's photo.
    if (target.isSymLink()) return replaceLink(path, write, error);
    if (target.exists() && !target.isWritable()) {
        if (error) *error = QStringLiteral("the file is read-only");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    if (!write(file)) {
        file.cancelWriting();
        if (error && error->isEmpty()) *error = file.errorString();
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

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    return writeFileAtomically(
        path, [&bytes](QIODevice& out) { return out.write(bytes) == bytes.size(); }, error);
}

}  // namespace kumi
