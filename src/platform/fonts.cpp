#include "platform/fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace kumi {

namespace {
const QString kNotoGothic = QStringLiteral("Noto Sans CJK JP");
const QString kNotoMincho = QStringLiteral("Noto Serif CJK JP");
}  // namespace

const QList<FaceSubstitute>& faceSubstitutes()
{
    // The IPA faces are drawn to the character widths of the faces they stand for, so labels that
    // size themselves to their text come out as wide as the windows were laid out for.
    static const QList<FaceSubstitute> table{
        {"ＭＳ ゴシック", {QStringLiteral("IPAGothic"), kNotoGothic}},
        {"ＭＳ Ｐゴシック", {QStringLiteral("IPAPGothic"), kNotoGothic}},
        {"ＭＳ UI Gothic", {QStringLiteral("IPAPGothic"), kNotoGothic}},
        {"ＭＳ 明朝", {QStringLiteral("IPAMincho"), kNotoMincho}},
        {"ＭＳ Ｐ明朝", {QStringLiteral("IPAPMincho"), kNotoMincho}},
        {"標準ゴシック", {QStringLiteral("IPAexGothic"), kNotoGothic}},
        {"標準明朝", {QStringLiteral("IPAexMincho"), kNotoMincho}},
        // The ultra-bold gothic: a face drawn at black weight, heavier than any bold the other
        // gothic names get (BIZ UD's bold where the black face is missing).
        {"HGP創英角ｺﾞｼｯｸUB",
         {QStringLiteral("Noto Sans CJK JP Black"), QStringLiteral("BIZ UDPGothic"), kNotoGothic}},
        // A pop poster face.
        {"HGP創英角ﾎﾟｯﾌﾟ体", {QStringLiteral("RocknRoll One"), kNotoGothic}},
        // A brush face in the regular script.
        {"HG正楷書体-PRO", {QStringLiteral("KouzanBrushFont"), kNotoMincho}},
        // A rounded gothic.
        {"HG丸ｺﾞｼｯｸM-PRO", {QStringLiteral("MotoyaLMaru"), kNotoGothic}},
    };
    return table;
}

void useJapaneseFaces()
{
    for (const FaceSubstitute& entry : faceSubstitutes()) {
        const QString name = QString::fromUtf8(entry.windowsName);
        QFont::removeSubstitutions(name);
        QFont::insertSubstitutions(name, entry.faces);
    }
    QFont base(QStringLiteral("ＭＳ Ｐゴシック"));
    base.setPointSizeF(9);
    // A program without widgets (the sheet engine alone) has only the application's font.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(base);
    else
        QGuiApplication::setFont(base);
}

bool faceInstalled(const QString& face)
{
    if (face.trimmed().isEmpty()) return false;
    if (QFontDatabase::hasFamily(face)) return true;
    for (const QString& substitute : QFont::substitutes(face))
        if (QFontDatabase::hasFamily(substitute)) return true;
    return false;
}

}  // namespace kumi
