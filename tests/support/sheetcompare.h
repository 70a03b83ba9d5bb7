#pragma once

#include "sheet/snapshot.h"

#include <QTest>

namespace kumi::test {

// Fails the test where `actual` and `expected` differ as sheets: the canvas, the title, the
// templates, every cell and caption with its place, size, text and look, the stacking and the
// numbers. The cells' bitmaps are not compared.
inline void compareLabels(const LabelSnapshot& actual, const LabelSnapshot& expected,
                          const char* what)
{
    const QByteArray where = QByteArray(what) + ": ";
    QVERIFY2(actual.text == expected.text,
             (where + actual.text.toUtf8() + " != " + expected.text.toUtf8()).constData());
    QVERIFY2(actual.rect == expected.rect,
             (where + QByteArray::number(actual.rect.x()) + "," +
              QByteArray::number(actual.rect.y()) + " " + QByteArray::number(actual.rect.width()) +
              "x" + QByteArray::number(actual.rect.height()) + " != " +
              QByteArray::number(expected.rect.x()) + "," + QByteArray::number(expected.rect.y()) +
              " " + QByteArray::number(expected.rect.width()) + "x" +
              QByteArray::number(expected.rect.height()))
                 .constData());
    QVERIFY2(actual == expected, (where + "look").constData());
}

inline void compareSheets(const SheetSnapshot& actual, const SheetSnapshot& expected)
{
    QCOMPARE(actual.canvas, expected.canvas);
    QCOMPARE(actual.canvasColour, expected.canvasColour);
    QCOMPARE(actual.windowColour, expected.windowColour);
    QCOMPARE(actual.patternFile, expected.patternFile);
    QCOMPARE(int(actual.maxid), int(expected.maxid));
    QCOMPARE(actual.maxtop, expected.maxtop);
    QCOMPARE(actual.cellTemplateBorder, expected.cellTemplateBorder);
    compareLabels(actual.title, expected.title, "title");
    if (QTest::currentTestFailed()) return;
    compareLabels(actual.captionTemplate, expected.captionTemplate, "caption template");
    if (QTest::currentTestFailed()) return;
    QCOMPARE(actual.cells.size(), expected.cells.size());
    for (size_t i = 0; i < actual.cells.size(); ++i) {
        const CellSnapshot& a = actual.cells[i];
        const CellSnapshot& e = expected.cells[i];
        const QByteArray n = "cell " + QByteArray::number(qsizetype(i + 1));
        QVERIFY2(a.removed == e.removed, n.constData());
        if (a.removed) continue;
        QCOMPARE(a.path, e.path);
        QVERIFY2(a.rect == e.rect, (n + " place").constData());
        QCOMPARE(a.borderStyle, e.borderStyle);
        QCOMPARE(a.stretch, e.stretch);
        QCOMPARE(a.natural, e.natural);
        QVERIFY2(a.hasCaption == e.hasCaption, (n + " caption").constData());
        if (a.hasCaption) compareLabels(a.caption, e.caption, (n + " caption").constData());
        if (QTest::currentTestFailed()) return;
    }
    QCOMPARE(actual.cellsBottomToTop(), expected.cellsBottomToTop());
}

}  // namespace kumi::test
