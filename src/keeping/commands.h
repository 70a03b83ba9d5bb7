#pragma once

#include <QString>
#include <QStringList>

namespace kumi {

class Context;
class Form1;
struct SheetSnapshot;

// The texts these commands show, for the commands and their tests alike.
namespace keepingtext {
inline const QString kTitle = QStringLiteral("メッセージ");
inline const QString kQuestionTitle = QStringLiteral("確認");
inline const QString kOpenItem = QStringLiteral("組写真ファイルを開く...");
inline const QString kSaveItem = QStringLiteral("組写真ファイルに保存...");
inline const QString kUndoItem = QStringLiteral("元に戻す");
inline const QString kRedoItem = QStringLiteral("やり直し");
inline const QString kFileFilter = QStringLiteral("組写真ファイル (*.kumi)");
inline const QString kCannotOpen = QStringLiteral("組写真ファイルを読み込めません。");
inline const QString kCannotSave = QStringLiteral("組写真ファイルを保存できません。");
inline const QString kReplace = QStringLiteral(
    "いまの組写真は閉じられ、開くファイルの組写真に置き換わります。よろしいですか。");
inline const QString kOverwrite =
    QStringLiteral("すでに同じ名前のファイルがあります。上書きしますか。");
inline const QString kMissing =
    QStringLiteral("次の写真は見つからないか読み込めないため、枠だけを置きました。");
inline const QString kReplaced = QStringLiteral(
    "次の写真は保存したときと大きさの違う写真に置き換わっているため、元の枠に合わせて表示しました"
    "。");
inline const QString kRecentMenu = QStringLiteral("最近使った組写真ファイル");
inline const QString kLastSheetItem = QStringLiteral("前回の組写真を開く");
inline const QString kOfferRecovery =
    QStringLiteral("前回は組写真を残したまま正しく終了しませんでした。\n組写真を元に戻しますか。");
}  // namespace keepingtext

// Adds to the main window's "ファイル" menu, after a separator: opening and saving album sheet
// files, the files used last and the sheet of the last clean end, then undo and redo (Ctrl+Z;
// Ctrl+Shift+Z and Ctrl+Y), whose keys work in every window.
void wireKeepingCommands(Context& ctx, Form1& form);

// "組写真ファイルに保存...": asks for a file and writes the sheet into it.
void saveSheetFileCommand(Context& ctx);
// "組写真ファイルを開く...": asks for a file and puts its sheet on the sheet window.
void openSheetFileCommand(Context& ctx);

// Writes the sheet to `path` (atomically); false with a message when it cannot.
bool saveSheetFile(Context& ctx, const QString& path);
// Opens the sheet file at `path`: a broken file is refused with a message and the sheet stays
// as it is; before a sheet with pictures is replaced the user is asked. True when opened.
bool openSheetFile(Context& ctx, const QString& path);

// "元に戻す" and "やり直し".
void undoSheetChange(Context& ctx);
void redoSheetChange(Context& ctx);

// The program's start: sheets are kept for recovery in `folder` from now on, in a file of this
// program's own, and the files used last are remembered there. A recovery file left by a program
// that is gone (one that did not end cleanly) is set aside (kept until the next one) and, when it
// holds a sheet, offered once as soon as the event loop runs; the files of programs still
// running are left alone. Unreadable files are ignored.
void startRecovery(Context& ctx, const QString& folder);

// "前回の組写真を開く": opens the sheet kept at the last clean end.
void openLastSheetCommand(Context& ctx);

}  // namespace kumi
