#pragma once

#include "core/form1.h"
#include "sheet/form2.h"
#include "support/sheetfixture.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

namespace kumi::test {

// A started program.
struct StylingApp : AppFixture {
    Context& ctx = start();
    Form1* f1 = ctx.forms().form1();
    Form2* f2 = ctx.forms().form2();

    void choose(MenuArray* menu, int k) { menu->item(k)->trigger(); }

    // Lays out every picture of `pics` (or the named ones) with a click on "一覧表示決定".
    void place(PictureFolder& pics, const QStringList& names = {})
    {
        selectFiles(ctx, pics.path(), names);
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
    }
};

// Types into a box as a person does: a click into it, Ctrl+A over what is there, then the text,
// keyed in when it is plain ASCII and otherwise committed by the input method, as Japanese and
// full-width text arrives.
inline void typeInto(QLineEdit* edit, const QString& text)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (ascii) {
        if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        return;
    }
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(edit, &event);
}

// `count` small pictures p1.jpg, p2.jpg... in a fresh folder.
inline void addPictures(PictureFolder& pics, int count, int first = 1)
{
    for (int i = first; i < first + count; ++i)
        pics.add(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), {64, 48});
}

// The point `twips` of a window's client area, in pixels.
inline QPoint pixelsAt(const Display& d, QPointF twips)
{
    return {d.toPixelsX(twips.x()), d.toPixelsY(twips.y())};
}

// A press or click as the window system delivers it: to whatever control of the shown window
// lies under the point.
inline void clickWindowAt(QWidget* window, QPoint pixels)
{
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, pixels);
}

// The colour `widget` shows at `pixels`.
inline QColor shownAt(QWidget* widget, QPoint pixels)
{
    return widget->grab().toImage().pixelColor(pixels);
}

}  // namespace kumi::test
