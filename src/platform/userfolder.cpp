/*
 * Locates the installed data folder and the per-user data folder, and fills the user folder with
 * copies of shipped files it lacks. prepareUserFolder resolves the path through userFolderPath,
 * creates it, then copies file by file, stopping at the first failure. A failure leaves a Japanese
 * problem text ending in kCannotStart; an empty problem means the folder is ready.
 */
#include "platform/userfolder.h"

#include "platform/files.h"
#include "platform/reading.h"
#include "platform/reasons.h"

#include <QDir>
#include <QFileInfo>

namespace kumi {

namespace {

const QString kCannotStart = QStringLiteral("起動できません。");

// Why a folder could not be made: the nearest part of the path that exists is a file, or a
// folder the user may not write into.
QString whyNoFolder(const QString& path)
{
    QFileInfo part(path);
    while (!part.exists() && !part.isRoot()) part.setFile(part.absolutePath());
    if (part.exists() && !part.isDir())
        return QStringLiteral("%1 はフォルダーではなくファイルです")
            .arg(QDir::toNativeSeparators(part.absoluteFilePath()));
    if (part.exists() && !part.isWritable())
        return QStringLiteral("%1 に書き込めません")
            .arg(QDir::toNativeSeparators(part.absoluteFilePath()));
    return QStringLiteral("フォルダーを作る操作が失敗しました");
}

}  // namespace

QString installedDataFolder(const QString& programFolder, const QString& name,
                            const QString& marker)
{
    const QDir program(programFolder);
    // A marker in the program's own folder gives an empty result. Otherwise ../share/<name> beside
    // the program is returned only when the marker is a regular file there: /usr/bin gives
    // /usr/share/<name>.
    if (program.exists(marker)) return {};
    const QString data =
        QDir::cleanPath(program.absoluteFilePath(QStringLiteral("../share/") + name));
    return QFileInfo(QDir(data).filePath(marker)).isFile() ? data : QString();
}

QString userFolderPath(const QString& name, const QProcessEnvironment& env)
{
    // A relative XDG_DATA_HOME is not a valid setting and is passed over, as the XDG rules ask.
    const QString xdg = env.value(QStringLiteral("XDG_DATA_HOME"));
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return QDir::cleanPath(xdg + u'/' + name);
    const QString home = env.value(QStringLiteral("HOME"));
    // With neither a usable XDG_DATA_HOME nor HOME the path is empty, which prepareUserFolder
    // reports as a problem.
    if (home.isEmpty()) return {};
    return QDir::cleanPath(home + QStringLiteral("/.local/share/") + name);
}

UserFolder prepareUserFolder(const QString& dataFolder, const QString& name,
                             const QProcessEnvironment& env)
{
    UserFolder folder;
    folder.path = userFolderPath(name, env);
    if (folder.path.isEmpty()) {
        folder.problem = QStringLiteral(
                             "設定ファイルを置く個人用フォルダーが決まりません（環境変数 HOME "
                             "が設定されていません）。\n") +
                         kCannotStart;
        return folder;
    }
    const QString shown = QDir::toNativeSeparators(folder.path);
    if (!QDir().mkpath(folder.path)) {
        folder.problem = QStringLiteral("個人用フォルダー %1 を作れません（%2）。\n")
                             .arg(shown, whyNoFolder(folder.path)) +
                         kCannotStart;
        return folder;
    }

    const QDir data(dataFolder);
    const QDir user(folder.path);
    for (const QString& file : data.entryList(QDir::Files, QDir::Name)) {
        const QFileInfo target(user.filePath(file));
        // An existing file is never replaced. Neither is a dangling link, which exists() does not
        // see but isSymLink() does.
        if (target.exists() || target.isSymLink()) continue;
        // The shipped files are small; one larger than this is not one of them.
        constexpr qint64 kMaxShippedBytes = qint64(64) << 20;
        const FileBytes source = readRegularFile(data.filePath(file), kMaxShippedBytes);
        QString error;
        if (!source.ok())
            error = shownReason(source.error);
        else if (!writeFileAtomically(target.filePath(), source.bytes, &error) && error.isEmpty())
            error = QStringLiteral("書き込みが失敗しました");
        if (!error.isEmpty()) {
            folder.problem = QStringLiteral("%1 を個人用フォルダー %2 にコピーできません（%3）。\n")
                                 .arg(file, shown, error) +
                             kCannotStart;
            return folder;
        }
    }
    return folder;
}

}  // namespace kumi
