/*
 * Splits the command's words into pictures, Qt's own options and an action in one walk from the
 * left. Help or version ends the walk at once and wins over any word after it; an unknown option,
 * or a Qt option with no value, ends it with a refusal made by refuse(). Qt options are looked up
 * in a fixed table through qtOption(), and handedPath() turns a picture word into a full path.
 */
#include "app/commandline.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <array>

namespace kumi {

namespace {

// One option QApplication reads: its name without dashes, and whether a value comes with it.
struct QtOption {
    QLatin1StringView name;
    bool takesValue;
};

// The options QApplication reads itself; a session manager restarts a program with -session.
constexpr std::array kQtOptions{
    QtOption{QLatin1StringView("platform"), true},
    QtOption{QLatin1StringView("platformpluginpath"), true},
    QtOption{QLatin1StringView("platformtheme"), true},
    QtOption{QLatin1StringView("plugin"), true},
    QtOption{QLatin1StringView("display"), true},
    QtOption{QLatin1StringView("session"), true},
    QtOption{QLatin1StringView("name"), true},
    QtOption{QLatin1StringView("title"), true},
    QtOption{QLatin1StringView("geometry"), true},
    QtOption{QLatin1StringView("qwindowgeometry"), true},
    QtOption{QLatin1StringView("qwindowicon"), true},
    QtOption{QLatin1StringView("qwindowtitle"), true},
    QtOption{QLatin1StringView("style"), true},
    QtOption{QLatin1StringView("stylesheet"), true},
    QtOption{QLatin1StringView("reverse"), false},
    QtOption{QLatin1StringView("widgetcount"), false},
    QtOption{QLatin1StringView("nograb"), false},
    QtOption{QLatin1StringView("dograb"), false},
    QtOption{QLatin1StringView("sync"), false},
};

const QtOption* qtOption(const QString& name)
{
    for (const QtOption& option : kQtOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// A Refuse line carrying the message to print; pictures and Qt arguments gathered before it are
// dropped.
CommandLine refuse(const QString& why)
{
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.problem = QStringLiteral("kumishashin: %1 (kumishashin --help)").arg(why);
    return line;
}

}  // namespace

CommandLine parseCommandLine(const QStringList& words)
{
    CommandLine line;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        // A lone "-" is a picture, not an option, and so is every word after "--".
        if (optionsEnded || !word.startsWith(QLatin1Char('-')) || word == QLatin1String("-")) {
            line.pictures << word;
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (word == QLatin1String("-h") || word == QLatin1String("--help")) {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (word == QLatin1String("-v") || word == QLatin1String("--version")) {
            line.action = CommandLine::Action::Version;
            return line;
        }
        // Qt takes its options with one dash or two, the value as the next word or after "=".
        const QString bare = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = bare.indexOf(QLatin1Char('='));
        // For "--style=fusion", bare is "style=fusion", equals is 5, and the name looked up is
        // "style".
        const QtOption* option = qtOption(equals < 0 ? bare : bare.left(equals));
        // "-reverse=1" is refused as well: an option that takes no value cannot have one after
        // "=".
        if (!option || (equals >= 0 && !option->takesValue))
            return refuse(QStringLiteral("不明なオプション / unknown option: %1").arg(word));
        if (!option->takesValue || equals >= 0) {
            line.qtArguments << word;
            continue;
        }
        if (i + 1 >= words.size())
            return refuse(QStringLiteral("%1 の値がありません / %1 needs a value").arg(word));
        // "-style fusion" keeps both words in their order and skips the value, so "fusion" is not
        // taken as a picture.
        line.qtArguments << word << words[++i];
    }
    return line;
}

QString handedPath(const QString& word, const QString& startFolder)
{
    QString path = word;
    // A file: URL that is not local stays as written and goes through the same join below.
    if (word.startsWith(QLatin1String("file:"))) {
        const QUrl url(word);
        if (url.isLocalFile()) path = url.toLocalFile();
    }
    // cleanPath drops "." and ".." parts and doubled slashes; an absolute path does not use
    // startFolder.
    return QDir::cleanPath(QDir(startFolder).absoluteFilePath(path));
}

}  // namespace kumi
