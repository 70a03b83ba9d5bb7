#include "app/composition.h"
#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "core/settings.h"
#include "keeping/commands.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/language.h"
#include "platform/memory.h"
#include "platform/ui.h"
#include "platform/units.h"
#include "platform/userfolder.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QProcessEnvironment>
#include <cstdio>
#include <optional>
#include <string_view>

#ifndef KUMI_VERSION
#define KUMI_VERSION "unknown"
#endif
#ifndef KUMI_APP_ID
#define KUMI_APP_ID "kumishashin"
#endif

namespace {

// The command's name: the installed data folder and the user's own folder are named after it.
const QString kCommandName = QStringLiteral("kumishashin");

const char kHelpText[] =
    "使い方: kumishashin [オプション]\n"
    "Usage: kumishashin [OPTION]\n"
    "\n"
    "組写真: フォルダーの写真を並べて組写真（アルバム台紙）を作り、表示し、BMP や JPEG "
    "で保存します。\n"
    "Album sheet maker: lays out a folder of pictures as an album sheet, shows it and saves it\n"
    "as BMP or JPEG.\n"
    "\n"
    "  -h, --help     この説明を表示して終わります / show this help and exit\n"
    "  -v, --version  版を表示して終わります / show the version and exit\n"
    "\n"
    "設定ファイル bsize01.INI は起動したフォルダーから読みます。インストールした組写真は\n"
    "個人用フォルダー $XDG_DATA_HOME/kumishashin（既定は ~/.local/share/kumishashin）で起動し、\n"
    "設定ファイルと背景模様をそこに置きます。\n"
    "The settings file bsize01.INI is read from the folder the program starts in. Installed, the\n"
    "program starts in its own folder $XDG_DATA_HOME/kumishashin (by default\n"
    "~/.local/share/kumishashin), where it keeps its settings file and background patterns.\n";

// --help and --version are answered before anything of the desktop is touched, so they work
// without a display. Every other argument is left to Qt, as before.
std::optional<int> answerCommandLine(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelpText, stdout);
            return 0;
        }
        if (arg == "--version" || arg == "-v") {
            std::printf("kumishashin %s\n", KUMI_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (const std::optional<int> answered = answerCommandLine(argc, argv)) return *answered;

    kumi::returnLargeBlocksWhenFreed();
    QApplication app(argc, argv);
    QApplication::setApplicationName(kumi::kProgramName);
    QGuiApplication::setDesktopFileName(QStringLiteral(KUMI_APP_ID));
    QIcon icon;
    for (int size : {48, 128, 256}) icon.addFile(QStringLiteral(":/icons/%1.png").arg(size));
    QApplication::setWindowIcon(icon);

    // The windows name their faces as a Japanese Windows desktop does.
    kumi::useJapaneseFaces();
    // Qt's own dialogs and menus in Japanese too.
    kumi::useJapaneseQtTexts();

    kumi::QtUi ui;
    QString startFolder = QDir::currentPath();
    QString programFolder = QCoreApplication::applicationDirPath();
    // Installed, the program's own folder is not the user's to write: it starts in the user's
    // own folder instead, filled from the installed data on first use.
    const QString shipped =
        kumi::installedDataFolder(programFolder, kCommandName, kumi::kSettingsFileName);
    if (!shipped.isEmpty()) {
        const kumi::UserFolder user = kumi::prepareUserFolder(
            shipped, kCommandName, QProcessEnvironment::systemEnvironment());
        if (!user.problem.isEmpty()) {
            ui.message(user.problem, QStringLiteral("メッセージ"), kumi::Buttons::Ok);
            return 1;
        }
        startFolder = programFolder = user.path;
        kumi::setCurrentFolder(user.path);
    }

    kumi::Context ctx(ui, kumi::Display::primary(), startFolder, programFolder);
    kumi::composeProgram(ctx);
    kumi::Form1* main = ctx.forms().form1();
    if (ctx.ending()) return 0;
    main->show();
    // Sheets are kept for recovery in the user's own data folder, whatever folder the program
    // runs from.
    kumi::startRecovery(
        ctx, kumi::userFolderPath(kCommandName, QProcessEnvironment::systemEnvironment()));
    return app.exec();
}
