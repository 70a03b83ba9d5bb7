/*
 * Maps errno values to short Japanese messages through one table, and turns error text from the
 * system or Qt back into those messages. systemReason looks a number up directly;
 * knownSystemReason searches a text for each reason's wording in C-locale English and in the
 * current locale; shownReason returns the text itself when nothing matches.
 */
#include "platform/reasons.h"

#include <locale.h>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstring>

namespace kumi {

namespace {

struct Reason {
    int errnum;
    const char* text;
};

// Order settles ties in knownSystemReason: an earlier entry keeps a match when a later one's words
// are equally long, since only a strictly longer match replaces it.
constexpr std::array kReasons{
    Reason{EROFS, "読み出し専用の場所で、書き込めません"},
    Reason{ENOSPC, "空き容量が足りません"},
    Reason{EDQUOT, "使える容量の上限（クォータ）を超えます"},
    Reason{EFBIG, "ファイルが大きすぎます"},
    Reason{EACCES, "アクセスが許可されていません"},
    Reason{EPERM, "操作が許可されていません"},
    Reason{ENOENT, "ファイルまたはフォルダーが見つかりません"},
    Reason{ENOTDIR, "途中の名前がフォルダーではありません"},
    Reason{EISDIR, "フォルダーです"},
    Reason{ENAMETOOLONG, "名前が長すぎます"},
    Reason{EEXIST, "同じ名前のものがすでにあります"},
    Reason{ENOTEMPTY, "フォルダーが空ではありません"},
    Reason{EXDEV, "別のドライブへは移せません"},
    Reason{EBUSY, "使用中です"},
    Reason{ETXTBSY, "使用中です"},
    Reason{ELOOP, "シンボリックリンクが循環しています"},
    Reason{EIO, "読み書きの途中で装置のエラーが起きました"},
    Reason{ENXIO, "装置が見つかりません"},
    Reason{ENODEV, "装置が見つかりません"},
    Reason{ENOMEM, "メモリーが足りません"},
    Reason{EMFILE, "開いているファイルが多すぎます"},
    Reason{ENFILE, "開いているファイルが多すぎます"},
    Reason{ESTALE, "ネットワーク上のファイルが使えなくなりました"},
    Reason{ETIMEDOUT, "時間内に応答がありませんでした"},
};

// The C library's own English, whatever language the program runs in: Qt's file classes give
// some reasons in these words.
QString englishText(int errnum)
{
    // Made once and kept for the whole run; if newlocale fails, every English lookup is empty and
    // only the current locale's wording can match.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c ? QString::fromLocal8Bit(strerror_l(errnum, c)) : QString();
}

}  // namespace

QString systemReason(int errnum)
{
    for (const Reason& reason : kReasons)
        if (reason.errnum == errnum) return QString::fromUtf8(reason.text);
    return QString::fromLocal8Bit(std::strerror(errnum));
}

std::optional<QString> knownSystemReason(const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    // The longest system text found in `text` names it: "No such device" is part of "No such
    // device or address".
    const Reason* best = nullptr;
    qsizetype bestLength = 0;
    for (const Reason& reason : kReasons) {
        // Each reason is tried in both wordings; under the C locale they are the same text and the
        // second adds nothing.
        for (const QString& words :
             {englishText(reason.errnum), QString::fromLocal8Bit(std::strerror(reason.errnum))}) {
            if (!words.isEmpty() && words.size() > bestLength &&
                text.contains(words, Qt::CaseInsensitive)) {
                best = &reason;
                bestLength = words.size();
            }
        }
    }
    if (!best) return std::nullopt;
    return QString::fromUtf8(best->text);
}

QString shownReason(const QString& text)
{
    return knownSystemReason(text).value_or(text);
}

}  // namespace kumi
