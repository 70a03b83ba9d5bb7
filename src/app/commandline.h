#pragma once

#include <QString>
#include <QStringList>

namespace kumi {

// What the words after the command ask for. Options and pictures may come in any order; "--"
// ends the options, so a picture whose name starts with "-" can still be handed over. Qt's own
// options (-platform, -session from the session manager, -style...) are kept, with their values,
// for QApplication; any other option is refused before the desktop is touched.
struct CommandLine {
    enum class Action { Start, Help, Version, Refuse };
    Action action = Action::Start;
    QStringList pictures;     // files and folders handed over, as written
    QStringList qtArguments;  // Qt's options and their values, in their order
    QString problem;          // for Refuse: the one line written to stderr
};

// `words` are the arguments without the command's own name.
CommandLine parseCommandLine(const QStringList& words);

// The exit status of a refused command line, as command-line tools use it for a usage error.
inline constexpr int kUsageStatus = 2;

// A picture argument as a full local path: a file: URL becomes its path, a relative path is taken
// from `startFolder` (the folder the command was started in).
QString handedPath(const QString& word, const QString& startFolder);

}  // namespace kumi
