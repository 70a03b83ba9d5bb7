#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace kumi {

// An installed program cannot write into its own folder, so it runs in a folder of the user's
// own instead: the shipped data is copied there on first use and the user's files are kept.

// The folder of data the program was installed with: `<prefix>/share/<name>/`, beside the
// `<prefix>/bin/` the executable lies in, holding `marker` (the settings file). Empty when the
// program runs from a folder that holds its data itself (the build tree, a copied folder) or when
// there is no installed data beside it.
QString installedDataFolder(const QString& programFolder, const QString& name,
                            const QString& marker);

// Where the user's own program folder lies: `$XDG_DATA_HOME/<name>` when XDG_DATA_HOME is an
// absolute path, otherwise `$HOME/.local/share/<name>`. Empty when neither names a folder.
QString userFolderPath(const QString& name, const QProcessEnvironment& env);

struct UserFolder {
    QString path;
    // The message for the user when the folder cannot be made or filled; empty when it is ready.
    QString problem;
};

// Makes the user's folder when it is missing and copies into it every file of `dataFolder` that
// it does not hold yet. A file already there is never replaced, whatever it holds: the user's
// saved settings survive a reinstall, and a broken settings file stays for the user to see.
UserFolder prepareUserFolder(const QString& dataFolder, const QString& name,
                             const QProcessEnvironment& env);

}  // namespace kumi
