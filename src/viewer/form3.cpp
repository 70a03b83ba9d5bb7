#include "viewer/form3.h"

#include "core/context.h"

namespace kumi {

Form3::Form3(Context& ctx) : Window(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    const Display& d = ctx.display;
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("１画像拡大表示"));

    Image1 = new ImageBox(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("拡大画像"));
    Image1->setStretch(true);

    auto label = [this, &d](const char* name, const QString& text, double left, double top) {
        auto* c = new Caption(text, this);
        c->setObjectName(QLatin1String(name));
        d.move(c, left, top);
        return c;
    };
    Label3 = label("Label3", QStringLiteral("画像NO"), 0, 0);
    Label1 = label("Label1", QStringLiteral("x0"), 120, 120);
    Label2 = label("Label2", QStringLiteral("y0"), 120, 360);
    Label5 = label("Label5", QStringLiteral("x"), 1440, 120);
    Label6 = label("Label6", QStringLiteral("y"), 1440, 360);
    Label9 = label("Label9", QStringLiteral("動作"), 2880, 120);
}

}  // namespace kumi
