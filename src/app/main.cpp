#include "app/commandline.h"
#include "app/composition.h"
#include "app/sheetcommand.h"
#include "app/sheetoptions.h"
#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "core/settings.h"
#include "folders/folders.h"
#include "folders/handed.h"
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
#include <QFile>
#include <QIcon>
#include <QProcessEnvironment>
#include <cstdio>
#include <vector>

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
    "使い方: kumishashin [オプション] [ファイル|フォルダー]...\n"
    "Usage: kumishashin [OPTION]... [FILE|FOLDER]...\n"
    "\n"
    "組写真: フォルダーの写真を並べて組写真（アルバム台紙）を作り、表示し、BMP や JPEG で\n"
    "保存し、PDF・JPEG・PNG で印刷用に保存し、印刷します。\n"
    "Album sheet maker: lays out a folder of pictures as an album sheet, shows it, saves it as\n"
    "BMP or JPEG, saves it for printing as PDF, JPEG or PNG, and prints it.\n"
    "\n"
    "ファイルやフォルダーを渡すと、最初のもののフォルダーを開き、そこにある渡された\n"
    "画像ファイルを選んだ状態で始まります。\n"
    "Files or folders given open the folder of the first one, with the picture files given\n"
    "there selected.\n"
    "\n"
    "  -h, --help     この説明を表示して終わります / show this help and exit\n"
    "  -v, --version  版を表示して終わります / show the version and exit\n"
    "  --             以降はすべてファイル名です / every word after it is a file name\n"
    "\n"
    "  kumishashin sheet [オプション] パス... -o 出力\n"
    "                 ウィンドウを開かずに組写真を PDF・JPEG・PNG に保存します\n"
    "                 (kumishashin sheet --help) / makes sheets without a window\n"
    "\n"
    "設定ファイル bsize01.INI は起動したフォルダーから読みます。インストールした組写真は\n"
    "個人用フォルダー $XDG_DATA_HOME/kumishashin（既定は ~/.local/share/kumishashin）で起動し、\n"
    "設定ファイルと背景模様をそこに置きます。フォルダー一覧は前回使った写真のフォルダー\n"
    "（初めてはピクチャフォルダー）で始まります。\n"
    "The settings file bsize01.INI is read from the folder the program starts in. Installed, the\n"
    "program starts in its own folder $XDG_DATA_HOME/kumishashin (by default\n"
    "~/.local/share/kumishashin), where it keeps its settings file and background patterns; its\n"
    "folder list starts in the picture folder used last (at first, the Pictures folder).\n";

// The folder the program works in: installed, the user's own folder (filled from the installed
// data on first use; empty, with `problem` set, when it cannot be made), otherwise the folder of
// the program itself.
QString workingFolder(QString* problem)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString shipped =
        kumi::installedDataFolder(programFolder, kCommandName, kumi::kSettingsFileName);
    if (shipped.isEmpty()) return programFolder;
    const kumi::UserFolder user =
        kumi::prepareUserFolder(shipped, kCommandName, QProcessEnvironment::systemEnvironment());
    if (!user.problem.isEmpty()) {
        *problem = user.problem;
        return {};
    }
    return user.path;
}

// Qt's own notes (a platform without windows cannot raise one, no runtime folder set) are
// nothing to the person running the command; its errors still are.
void keepQtErrorsOnly(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "kumishashin: %s\n", text.toLocal8Bit().constData());
}

// `kumishashin sheet ...`: no window, on the offscreen platform whatever display there is.
int sheetCommand(int argc, char* argv[], const QStringList& words)
{
    const kumi::SheetOptionsRead read = kumi::parseSheetOptions(words, QDir::currentPath());
    if (read.options.help) {
        std::fputs(kumi::kSheetHelpText, stdout);
        return 0;
    }
    if (!read.problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", read.problem.toLocal8Bit().constData());
        return kumi::kSheetBadUsage;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(keepQtErrorsOnly);
    kumi::returnLargeBlocksWhenFreed();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    Q_UNUSED(argc);
    QApplication::setApplicationName(kumi::kProgramName);
    QString problem;
    const QString folder = workingFolder(&problem);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "kumishashin: %s\n", problem.toLocal8Bit().constData());
        return kumi::kSheetNotWritten;
    }
    return kumi::runSheetCommand(read.options, folder);
}

}  // namespace

int main(int argc, char* argv[])
{
    // The command line is answered before anything of the desktop is touched, so --help,
    // --version and a refused option work without a display.
    QStringList words;
    for (int i = 1; i < argc; ++i) words << QFile::decodeName(argv[i]);
    if (!words.isEmpty() && words.front() == QLatin1String("sheet"))
        return sheetCommand(argc, argv, words.mid(1));
    const kumi::CommandLine line = kumi::parseCommandLine(words);
    switch (line.action) {
        case kumi::CommandLine::Action::Help:
            std::fputs(kHelpText, stdout);
            return 0;
        case kumi::CommandLine::Action::Version:
            std::printf("kumishashin %s\n", KUMI_VERSION);
            return 0;
        case kumi::CommandLine::Action::Refuse:
            std::fprintf(stderr, "%s\n", line.problem.toLocal8Bit().constData());
            return kumi::kUsageStatus;
        case kumi::CommandLine::Action::Start:
            break;
    }
    // Qt sees its own options only: a picture's name can never be taken for one of them.
    std::vector<QByteArray> qtWords{QByteArray(argv[0])};
    for (const QString& word : line.qtArguments) qtWords.push_back(QFile::encodeName(word));
    std::vector<char*> qtArgv;
    for (QByteArray& word : qtWords) qtArgv.push_back(word.data());
    qtArgv.push_back(nullptr);
    int qtArgc = int(qtWords.size());

    kumi::returnLargeBlocksWhenFreed();
    QApplication app(qtArgc, qtArgv.data());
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
    // Relative names are read from where the command was given, before the program moves into
    // its own folder.
    QStringList pictures;
    for (const QString& word : line.pictures) pictures << kumi::handedPath(word, startFolder);
    // Installed, the program's own folder is not the user's to write: it starts in the user's
    // own folder instead, filled from the installed data on first use.
    QString problem;
    QString programFolder = workingFolder(&problem);
    if (programFolder.isEmpty()) {
        ui.message(problem, QStringLiteral("メッセージ"), kumi::Buttons::Ok);
        return 1;
    }
    const bool installed = programFolder != QCoreApplication::applicationDirPath();
    if (installed) {
        startFolder = programFolder;
        kumi::setCurrentFolder(programFolder);
    }

    kumi::Context ctx(ui, kumi::Display::primary(), startFolder, programFolder);
    kumi::composeProgram(ctx);
    kumi::Form1* main = ctx.forms().form1();
    if (ctx.ending()) return 0;
    // Installed, the lists show the user's photos, not the program's own folder of settings and
    // patterns; pictures handed over still open their own folder below.
    if (installed)
        kumi::startInPictureFolder(
            ctx, QDir(programFolder).filePath(QLatin1String(kumi::kKeptPictureFolderFile)));
    main->show();
    kumi::openHandedPictures(ctx, pictures);
    // Sheets are kept for recovery in the user's own data folder, whatever folder the program
    // runs from.
    kumi::startRecovery(
        ctx, kumi::userFolderPath(kCommandName, QProcessEnvironment::systemEnvironment()));
    return app.exec();
}
