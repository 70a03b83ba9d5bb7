#include "platform/files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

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

bool writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                         QString* error)
{
    const QFileInfo target(path);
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
