#pragma once

#include <QString>
#include <optional>

namespace kumi {

class Context;
class Form6;

// The title dialog's lists, in the order they are shown.
extern const char* const kTitleFaces[10];
extern const char* const kTitleSizes[11];

// "指定フォントがありませんでした。": the size or face chosen for the title cannot be applied.
// The size and face the title dialog starts with.
inline const QString kTitleSizeAtStart = QStringLiteral("16");
inline const QString kTitleFaceAtStart = QStringLiteral("標準ゴシック");
inline const QString kNoSuchFontText = QStringLiteral("指定フォントがありませんでした。");

// The size in points a size text asks for: a plain or full-width number from 1 to 2160
// ("２４" is 24, "10.5" is 10.5). Empty for anything else ("abc", "0", "-5", "99999").
std::optional<double> titlePointSize(const QString& text);

// "アルバム見出" item k: 0 "無し" hides the title, 1 "有り" shows it (both move the check mark);
// 2 "表示内容設定" asks for the title's text, size and face in the title dialog and applies
// them, saying "指定フォントがありませんでした。" for a size or face that cannot be applied.
void onAlbumTitleMenu(Context& ctx, int k);

// Load of the title dialog, its ＯＫ, and Escape in it (the dialog hidden, the title left as it
// is and the dialog's fields as they were when it opened).
void loadTitleDialog(Context& ctx, Form6& form);
void onTitleDialogOk(Context& ctx);
void onTitleDialogEscape(Context& ctx);

}  // namespace kumi
