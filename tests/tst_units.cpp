#include "platform/files.h"
#include "platform/units.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace kumi;

class TstUnits : public QObject {
    Q_OBJECT
private slots:
    void roundsHalfToEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        QTest::addRow("0.5 -> 0") << 0.5 << 0.0;
        QTest::addRow("1.5 -> 2") << 1.5 << 2.0;
        QTest::addRow("2.5 -> 2") << 2.5 << 2.0;
        QTest::addRow("-2.5 -> -2") << -2.5 << -2.0;
        QTest::addRow("-3.5 -> -4") << -3.5 << -4.0;
        QTest::addRow("120.5 -> 120") << 120.5 << 120.0;
        QTest::addRow("121.5 -> 122") << 121.5 << 122.0;
        QTest::addRow("2.4999 -> 2") << 2.4999 << 2.0;
    }
    void roundsHalfToEven()
    {
        QFETCH(double, value);
        QFETCH(double, rounded);
        QCOMPARE(roundHalfEven(value), rounded);
    }

    void checksSixteenBitRange()
    {
        QCOMPARE(toInt16(32767.4).value(), int16_t(32767));
        QVERIFY(!toInt16(32767.5).has_value());                // rounds to 32768
        QCOMPARE(toInt16(-32768.5).value(), int16_t(-32768));  // rounds to the even -32768
        QVERIFY(!toInt16(-32769).has_value());
        QVERIFY(!toInt16(std::numeric_limits<double>::quiet_NaN()).has_value());
        QCOMPARE(toInt16Clamped(40000), int16_t(32767));
        QCOMPARE(toInt16Clamped(-40000), int16_t(-32768));
    }

    // A control is placed on whole pixels but keeps the twips it was given, until something
    // moves it in pixels.
    void geometryKeepsTwipsOnWholePixels()
    {
        const kumi::Display d{1024, 768, 15.0, 15.0};
        QWidget parent;
        QWidget child(&parent);
        d.move(&child, 210, 4670);  // 14 px; 311.33 px -> 311
        QCOMPARE(child.pos(), QPoint(14, 311));
        QCOMPARE(d.left(&child), 210.0);
        QCOMPARE(d.top(&child), 4670.0);
        d.resize(&child, 2664, 1992.5);  // 177.6 px -> 178; 132.83 px -> 133
        QCOMPARE(child.size(), QSize(178, 133));
        QCOMPARE(d.width(&child), 2664.0);
        QCOMPARE(d.height(&child), 1992.5);
        d.setLeft(&child, -52.5);  // -3.5 px -> -4, the even neighbour
        QCOMPARE(child.x(), -4);
        child.move(20, 30);  // moved by something else: read back from the pixels
        QCOMPARE(d.left(&child), 300.0);
        QCOMPARE(d.top(&child), 450.0);
        QCOMPARE(d.height(&child), 1992.5);  // the height was not touched
        QCOMPARE(d.widthTwips(), 15360.0);
        QCOMPARE(d.heightTwips(), 11520.0);

        QWidget window;
        d.setWindowWidth(&window, 10020);
        d.setWindowHeight(&window, 8415);
        QCOMPARE(window.size(), QSize(660, 534));  // client area inside the frame
        QCOMPARE(d.windowWidth(&window), 10020.0);
        QCOMPARE(d.windowHeight(&window), 8415.0);
        d.setWindowTop(&window, -400);
        QCOMPARE(d.windowTop(&window), -400.0);
    }

    void writesAtomically()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.txt"));
        QVERIFY(writeFileAtomically(path, QByteArray("first")));
        // A writer that fails half-way leaves the old file whole.
        QString error;
        QVERIFY(!writeFileAtomically(
            path,
            [](QIODevice& out) {
                out.write("partial");
                return false;
            },
            &error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("first"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("a.txt")});
        QCOMPARE(joinPath(QStringLiteral("/"), QStringLiteral("a.jpg")), QStringLiteral("/a.jpg"));
        QCOMPARE(joinPath(QStringLiteral("/p"), QStringLiteral("a.jpg")),
                 QStringLiteral("/p/a.jpg"));
    }
};

QTEST_MAIN(TstUnits)
#include "tst_units.moc"
