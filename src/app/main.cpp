#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "platform/ui.h"
#include "platform/units.h"

#include <QApplication>
#include <QDir>
#include <QFont>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(kumi::kProgramName);

    // The windows name their faces as a Japanese Windows desktop does; map them once to the
    // installed Japanese faces.
    const QString gothic = QStringLiteral("Noto Sans CJK JP");
    const QString mincho = QStringLiteral("Noto Serif CJK JP");
    for (const char* face : {"ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ UI Gothic", "標準ゴシック"})
        QFont::insertSubstitution(QString::fromUtf8(face), gothic);
    for (const char* face : {"ＭＳ 明朝", "ＭＳ Ｐ明朝"})
        QFont::insertSubstitution(QString::fromUtf8(face), mincho);
    QFont base(gothic);
    base.setPointSizeF(9);
    QApplication::setFont(base);

    kumi::QtUi ui;
    kumi::Context ctx(ui, kumi::Display::primary(), QDir::currentPath(),
                      QCoreApplication::applicationDirPath());
    kumi::Form1* main = ctx.forms().form1();
    if (ctx.ending()) return 0;
    main->show();
    return app.exec();
}
