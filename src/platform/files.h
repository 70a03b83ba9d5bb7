#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

namespace kumi {

bool fileExists(const QString& path);
bool folderExists(const QString& path);
// Length in bytes, or -1 when the file cannot be read.
qint64 fileLength(const QString& path);
// The last modification as general date-and-time text: short date, a space, long time
// ("2026/12/12 9:05:03"); empty when the file cannot be read.
QString modificationText(const QString& path);
bool deleteFile(const QString& path);

// The folder the program's executable lies in.
QString programFolder();
QString currentFolder();
bool setCurrentFolder(const QString& path);

// folder + separator + name, without doubling the separator at a root ("/" + "a.jpg" -> "/a.jpg").
QString joinPath(const QString& folder, const QString& name);

// Writes a file through a temporary file in the same folder that is renamed over the target
// only when everything was written: a failure leaves any existing file as it was. A symbolic link
// at the path is replaced by the new file, never written through. On failure, `error` (when
// given) receives the reason, the system's in Japanese.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
bool writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                         QString* error = nullptr);

}  // namespace kumi
