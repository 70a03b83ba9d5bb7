#pragma once

#include <QString>
#include <QStringList>

namespace kumi {

// The windows and the title dialog name their faces as a Japanese Windows desktop does
// ("ＭＳ ゴシック", "HG丸ｺﾞｼｯｸM-PRO"...). Each such name stands for a free face of the same style
// from the Debian packages that scripts/install-deps installs; this is the one table of them.
struct FaceSubstitute {
    const char* windowsName;
    QStringList faces;  // tried in order; Noto CJK last, for glyphs the others lack
};
const QList<FaceSubstitute>& faceSubstitutes();

// Registers the table with Qt's font substitution and makes "ＭＳ Ｐゴシック" 9 points the
// application's font. Safe to call more than once.
void useJapaneseFaces();

// A face name the text can be drawn in: installed itself, or standing for an installed face.
// Anything else would silently fall back to some other face.
bool faceInstalled(const QString& face);

}  // namespace kumi
