#pragma once

#include <QString>

// The texts the export commands show, kept together so the commands and their tests say exactly
// the same thing.
namespace kumi::exporttext {

inline const QString kTitle = QStringLiteral("メッセージ");
inline const QString kQuestionTitle = QStringLiteral("確認");

// Shown before the BMP sheet save asks for a folder.
inline const QString kBmpIntro = QStringLiteral(
    "一覧画像表示をBMP形式で保存します。 "
    "保存先のフォルダーを指定した後にファイル名を入力してださい。"
    "\n ファイル名指定例      gazou7     （拡張子記載は不可：  拡張子「.BMP」自動追加）\n  ");
// Shown before either JPEG save asks for a folder.
inline const QString kJpegIntro = QStringLiteral(
    "一覧画像表示を一旦BMP形式で仮保存し，それをJPG形式ファイルに変換作成します。"
    "その後自動でBMP形式を削除します。 保存先のフォルダーを指定した後にファイル名を入力してださい。"
    "\n ファイル名指定例     gazou5    （拡張子記載は不可：拡張子「.JPG」自動追加）  \n  ");

// The save sequence.
inline const QString kGiveUp = QStringLiteral("保存を取止めます。");
inline const QString kBadTarget = QStringLiteral("保存フィルの指定が不正です。保存を中止します。");
inline const QString kOverwriteBmp =
    QStringLiteral("すでにBMP形式の同じ名前があります。上書きしますか。");
inline const QString kOverwriteBmpOrJpeg =
    QStringLiteral("すでにBMP形式かJPG形式で同じ名前があります。上書きしますか。");
inline const QString kBadCharacters = QStringLiteral(
    "ファイル名に使えない文字（ \\ / : * ? \" < > | や制御文字）が含まれています。"
    "別の名前を入力してください。");
inline const QString kDotsOnly =
    QStringLiteral("「.」や「..」だけのファイル名は使えません。別の名前を入力してください。");
inline const QString kNameTooLong =
    QStringLiteral("ファイル名が長すぎます。短い名前を入力してください。");
inline const QString kBadQuality =
    QStringLiteral("ＪＰＧ圧縮率は 0 から 100 までの整数で指定してください。");

// Follows the path of a saved BMP sheet.
inline const QString kBmpSaved = QStringLiteral(
    "  に保存が完了しました。大きなファイルですので，汎用のファイル変換ソフト等で，"
    "小さなファイルに変換されることをお勧めします。");
inline const QString kSheetJpegDone =
    QStringLiteral("JPG画像完成！  指定フォルダーにJPG形式で作成されました。");
inline const QString kJpegStarted =
    QStringLiteral("JPG画像作成開始！  指定フォルダーにJPG形式で作成されます。");
inline const QString kPictureJpegDone = QStringLiteral("指定フォルダーに JPG画像完成！ ");
// The converter refused; the BMP file stays.
inline const QString kConverterFailed = QStringLiteral("エラーが発生しました。");

// Before the user's own Alt+PrintScreen of the sheet window.
inline const QString kScreenShotPrompt = QStringLiteral(
    "表示中の画面の画像一覧表をクリップボードに取込みますので OK をクリックした後に"
    "\n「Alt」キーと「PrintScreen」キーを同時に押して下さい。");
inline const QString kClipboardEmpty = QStringLiteral("クリップボードに画像がありません。");

}  // namespace kumi::exporttext
