#pragma once

#include <QString>
#include <QStringList>

// The texts the print commands show, kept together so the commands and their tests say exactly
// the same thing.
namespace kumi::printtext {

inline const QString kTitle = QStringLiteral("メッセージ");
inline const QString kQuestionTitle = QStringLiteral("確認");
inline const QString kSaveMenu = QStringLiteral("印刷用に保存...");
inline const QString kPrintMenu = QStringLiteral("印刷...");

inline const QString kGiveUp = QStringLiteral("保存を取止めます。");
inline const QString kNoSheet =
    QStringLiteral("組写真の一覧表示がありません。先に一覧表示してください。");
inline const QString kBadResolution =
    QStringLiteral("解像度は 72 から 1200 までの整数で指定してください。");
inline const QString kBadQuality =
    QStringLiteral("ＪＰＧ圧縮率は 1 から 100 までの整数で指定してください。");
inline const QString kBadFolder = QStringLiteral("保存フィルの指定が不正です。保存を中止します。");
// Why a save cannot go where it was asked to, told before any work.
inline const QString kFolderNotWritable = QStringLiteral("このフォルダーには書き込めません");
inline const QString kCannotReplace = QStringLiteral("このファイルは置き換えられません");
// A run in which no sheet had a picture to draw, whatever the kind of output.
inline const QString kNothingPlaced = QStringLiteral("並べられた写真がありません");
inline const QString kOverwrite =
    QStringLiteral("すでに同じ名前のファイルがあります。上書きしますか。");
inline const QString kProgressTitle = QStringLiteral("印刷用に保存");
inline const QString kPrintProgressTitle = QStringLiteral("印刷");
inline const QString kCancel = QStringLiteral("キャンセル");

// A picture larger than the formats can hold, refused before anything is drawn.
inline QString tooLarge(int width, int height, int limit)
{
    return QStringLiteral(
               "出力する画像が大きすぎます（%1 × %2 ピクセル）。"
               "JPEG形式とPNG形式は縦横とも %3 ピクセルまでです。"
               "解像度を下げるか，PDF形式で保存してください。")
        .arg(width)
        .arg(height)
        .arg(limit);
}

// An amount of disk space as a person reads it: KB under a megabyte, a tenth of a MB under ten,
// whole MB above; `up` rounds a need up, a free amount is rounded down, so a refusal never reads
// as if the file would fit.
inline QString spaceText(qint64 bytes, bool up)
{
    constexpr qint64 kKb = 1024, kMb = 1024 * 1024;
    const auto in = [&](qint64 unit) { return up ? (bytes + unit - 1) / unit : bytes / unit; };
    if (bytes < kMb) return QStringLiteral("%1 KB").arg(in(kKb));
    if (bytes < 10 * kMb) {
        const qint64 tenths = in(kMb / 10);
        return QStringLiteral("%1.%2 MB").arg(tenths / 10).arg(tenths % 10);
    }
    return QStringLiteral("%1 MB").arg(in(kMb));
}

// Not enough room left in the save folder, refused before anything is drawn.
inline QString noRoom(qint64 neededBytes, qint64 freeBytes)
{
    return QStringLiteral("保存先の空き容量が足りません（約 %1 必要ですが，空きは %2 です）。")
        .arg(spaceText(neededBytes, true), spaceText(freeBytes, false));
}

// An output that would replace one of the pictures (or files) it is made from.
inline QString isInput(const QString& target, const QString& input)
{
    return QStringLiteral(
               "%1 は元の写真 %2 と同じファイルです。写真を上書きしないよう、保存を中止します。")
        .arg(target, input);
}

inline QString progressText(const QString& picture)
{
    return QStringLiteral("印刷用の画像を作成しています。\n%1").arg(picture);
}

inline QString failed(const QString& path, const QString& reason)
{
    return QStringLiteral("%1  を保存できませんでした。保存を中止します。\n%2").arg(path, reason);
}

inline QString done(const QString& path)
{
    return QStringLiteral("%1  に保存が完了しました。").arg(path);
}

// Added to the last message: the pictures drawn from the screen's bitmap.
inline QString fellBack(const QStringList& paths)
{
    return QStringLiteral(
               "次の写真は元のファイルが見つからないか変更されていたため，"
               "画面表示の画像で作成しました。\n") +
           paths.join(QLatin1Char('\n'));
}

}  // namespace kumi::printtext
