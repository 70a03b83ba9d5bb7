#include "core/settings.h"

#include "support/appfixture.h"
#include "support/testenv.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace kumi;

namespace {
QByteArray sjis(const QString& text)
{
    QStringEncoder encode("Shift_JIS");
    return encode(text);
}
using Values = QList<int>;
}  // namespace

class TstSettings : public QObject {
    Q_OBJECT
private slots:
    void reads_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Values>("values");
        QTest::addColumn<QStringList>("labels");

        const QStringList shippedLabels{"上余白；", "横間隔；", "縦間隔；", "横位置；", "高位置；"};
        QTest::addRow("shipped line")
            << sjis(QStringLiteral("\"上余白；720\",\"横間隔；120\",\"縦間隔；350\",\"横位置；0\","
                                   "\"高位置；-280\"\r\n"))
            << true << Values{720, 120, 350, 0, -280} << shippedLabels;
        QTest::addRow("bare numbers")
            << QByteArray("720,120,350,0,-280\r\n") << true << Values{720, 120, 350, 0, -280}
            << QStringList{"", "", "", "", ""};
        QTest::addRow("halves round to even")
            << QByteArray("\"120.5\",\"121.5\",\" 7 \",\"-0.5\",\"32767.4\"\r\n") << true
            << Values{120, 122, 7, 0, 32767} << QStringList{"", "", "", "", ""};
        QTest::addRow("sixth field and second line ignored")
            << sjis(QStringLiteral(
                   "\"a；1\",\"b；2\",\"c；3\",\"d；4\",\"e；5\",\"f；6\"\r\n\"x\"\r\n"))
            << true << Values{1, 2, 3, 4, 5} << QStringList{"a；", "b；", "c；", "d；", "e；"};
        QTest::addRow("fields on separate lines")
            << QByteArray("1\r\n2\n3\r4,5") << true << Values{1, 2, 3, 4, 5}
            << QStringList{"", "", "", "", ""};
        QTest::addRow("label without value")
            << sjis(QStringLiteral("\"上余白；\",\"横間隔；120\",\"縦間隔；350\",\"横位置；0\","
                                   "\"高位置；-280\"\r\n"))
            << false << Values{} << QStringList{};
        QTest::addRow("second full-width semicolon")
            << sjis(QStringLiteral("\"上余白；a；720\",\"120\",\"350\",\"0\",\"-280\"\r\n"))
            << false << Values{} << QStringList{};
        QTest::addRow("letters after the label")
            << sjis(QStringLiteral("\"上余白；abc\",\"120\",\"350\",\"0\",\"-280\"\r\n")) << false
            << Values{} << QStringList{};
        QTest::addRow("out of range") << QByteArray("\"32768\",\"120\",\"350\",\"0\",\"-280\"\r\n")
                                      << false << Values{} << QStringList{};
        QTest::addRow("rounds out of range")
            << QByteArray("\"32767.5\",\"120\",\"350\",\"0\",\"-280\"\r\n") << false << Values{}
            << QStringList{};
        QTest::addRow("four fields") << QByteArray("\"720\",\"120\",\"350\",\"0\"\r\n") << false
                                     << Values{} << QStringList{};
        QTest::addRow("empty file") << QByteArray() << false << Values{} << QStringList{};
        QTest::addRow("empty field")
            << QByteArray("720,,350,0,-280\r\n") << false << Values{} << QStringList{};
    }

    void reads()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, ok);
        const std::optional<LayoutSettings> s = parseSettings(file);
        QCOMPARE(s.has_value(), ok);
        if (!ok) return;
        QFETCH(Values, values);
        QFETCH(QStringList, labels);
        for (int k = 0; k < 5; ++k) {
            QCOMPARE(int(s->values[k]), values[k]);
            QCOMPARE(s->labels[k], labels[k]);
        }
    }

    // Whatever follows the fifth field is never read, even bytes that are no Shift_JIS text.
    void ignoresWhatFollowsTheFifthField_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray line = sjis(QStringLiteral(
            "\"上余白；720\",\"横間隔；120\",\"縦間隔；350\",\"横位置；0\",\"高位置；-280\""));
        QTest::addRow("UTF-8 second line")
            << line + "\r\n" + QStringLiteral("\"メモ；設定は 2024 年 𝄞\"\r\n").toUtf8();
        QTest::addRow("stray bytes after the fifth field") << line + ",\"\x80\xff\xa0\"\r\n";
        QTest::addRow("no line end, binary tail") << line + QByteArray("\xfd\xfe\xff", 3);
    }
    void ignoresWhatFollowsTheFifthField()
    {
        QFETCH(QByteArray, file);
        QStringDecoder whole("Shift_JIS");
        const QString all = whole(file);
        QVERIFY(whole.hasError());  // the file as a whole is not Shift_JIS text
        const std::optional<LayoutSettings> s = parseSettings(file);
        QVERIFY(s);
        QCOMPARE(s->values, (std::array<int16_t, 5>{720, 120, 350, 0, -280}));
        QCOMPARE(s->labels[4], QStringLiteral("高位置；"));

        // And the program starts on it.
        test::AppFixture app;
        QFile ini(app.folder.file(QStringLiteral("bsize01.INI")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(file);
        ini.close();
        Context& ctx = app.start();
        QVERIFY(app.ui.messages.isEmpty());
        QVERIFY(!app.ui.ended);
        QCOMPARE(int(ctx.state.rowGap), 350);
    }

    // A field that is not Shift_JIS text is still refused.
    void badBytesInAFieldAreRefused()
    {
        QVERIFY(!parseSettings("\"720\",\"120\",\"\xff\x81\",\"0\",\"-280\"\r\n"));
        QVERIFY(!parseSettings("\"720\",\"120\",\"350\",\"0\",\"-280\x81\"\r\n"));
    }

    // The shipped file and the example line come back byte for byte.
    void roundTripsByteForByte()
    {
        QFile shipped(test::resourcesFolder() + QStringLiteral("/bsize01.INI"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        const QByteArray bytes = shipped.readAll();
        QVERIFY(bytes.endsWith("\r\n"));
        QVERIFY(bytes.contains("\x81\x47"));  // "；" in Shift_JIS
        const std::optional<LayoutSettings> s = parseSettings(bytes);
        QVERIFY(s);
        QCOMPARE(formatSettings(*s), bytes);
    }

    void bareNumbersAreWrittenQuoted()
    {
        const std::optional<LayoutSettings> s = parseSettings("720,120,350,0,-280\r\n");
        QVERIFY(s);
        QCOMPARE(formatSettings(*s), QByteArray("\"720\",\"120\",\"350\",\"0\",\"-280\"\r\n"));
    }

    void fileReadAndWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bsize01.INI"));
        QVERIFY(!readSettingsFile(path));  // missing
        LayoutSettings s;
        s.values = {400, 0, 200, -100, -400};
        s.labels = {"a；", "", "c；", "", "e；"};
        QVERIFY(writeSettingsFile(path, s));
        QCOMPARE(readSettingsFile(path), std::optional<LayoutSettings>(s));
    }

    // A write that cannot happen leaves the old file as it was.
    void failedWriteKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bsize01.INI"));
        QVERIFY(QFile::copy(test::resourcesFolder() + QStringLiteral("/bsize01.INI"), path));
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        QFile::setPermissions(path, QFile::ReadOwner);
        QFile probe(dir.filePath(QStringLiteral("probe")));
        if (probe.open(QIODevice::WriteOnly)) {
            QFile::setPermissions(dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("permissions do not bind here (running as root)");
        }
        LayoutSettings s;
        s.values = {1, 2, 3, 4, 5};
        QString error;
        QVERIFY(!writeSettingsFile(path, s, &error));
        QVERIFY(!error.isEmpty());
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile back(path);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QFile shipped(test::resourcesFolder() + QStringLiteral("/bsize01.INI"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), shipped.readAll());
    }
};

QTEST_MAIN(TstSettings)
#include "tst_settings.moc"
