// The reasons the system gives for failed file operations, shown in Japanese.
#include "platform/files.h"
#include "platform/reasons.h"
#include "support/filesizelimit.h"
#include "support/smalldisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

using namespace kumi;
using namespace kumi::test;

// Each private slot is a test run by Qt Test, and a slot ending in _data supplies the rows that
// the slot of the same name reads with QFETCH.
class TstReasons : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs an errno value with the Japanese text expected for it; the row names only
    // label failures.
    void table_data()
    {
        QTest::addColumn<int>("errnum");
        QTest::addColumn<QString>("japanese");
        QTest::addRow("read-only") << EROFS << "読み出し専用の場所で、書き込めません";
        QTest::addRow("no space") << ENOSPC << "空き容量が足りません";
        QTest::addRow("quota") << EDQUOT << "使える容量の上限（クォータ）を超えます";
        QTest::addRow("permission") << EACCES << "アクセスが許可されていません";
        QTest::addRow("not permitted") << EPERM << "操作が許可されていません";
        QTest::addRow("not found") << ENOENT << "ファイルまたはフォルダーが見つかりません";
        QTest::addRow("name too long") << ENAMETOOLONG << "名前が長すぎます";
        QTest::addRow("not a folder") << ENOTDIR << "途中の名前がフォルダーではありません";
        QTest::addRow("a folder") << EISDIR << "フォルダーです";
        QTest::addRow("too large") << EFBIG << "ファイルが大きすぎます";
        QTest::addRow("device error") << EIO << "読み書きの途中で装置のエラーが起きました";
    }
    // Each value has its text, and the system's own words for it, in English or in the language
    // in use, are told apart from the others.
    void table()
    {
        QFETCH(int, errnum);
        QFETCH(QString, japanese);
        QCOMPARE(systemReason(errnum), japanese);
        // The C library's text for the value, in the language in use, decoded with the local 8-bit
        // codec so it matches what the system would report.
        const QString own = QString::fromLocal8Bit(std::strerror(errnum));
        // An unrecognised text gives an empty optional, which value_or turns into an empty string,
        // so the comparison fails visibly.
        QCOMPARE(knownSystemReason(own).value_or(QString()), japanese);
        // The system's text must still be recognised after a prefix naming the failed call.
        QCOMPARE(shownReason(QStringLiteral("open: ") + own), japanese);
        // Text that is already the Japanese reason comes back unchanged.
        QCOMPARE(shownReason(japanese), japanese);
    }

    void otherTextsStayAsTheyAre()
    {
        // Empty text and text outside the table are not recognised.
        QVERIFY(!knownSystemReason(QString()));
        QVERIFY(!knownSystemReason(QStringLiteral("Unknown error")));
        // Unrecognised text, even in Japanese, is shown as given.
        QCOMPARE(shownReason(QStringLiteral("ファイルが壊れています")),
                 QStringLiteral("ファイルが壊れています"));
        // A value outside the table is the system's own text.
        QCOMPARE(systemReason(EHOSTUNREACH), QString::fromLocal8Bit(std::strerror(EHOSTUNREACH)));
    }

    // Real failed writes: what a message would show is the Japanese reason.
    void failedWritesGiveJapaneseReasons_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("reason");
        QTest::addRow("folder missing") << "missing"
                                        << "ファイルまたはフォルダーが見つかりません";
        QTest::addRow("name too long") << "long"
                                       << "名前が長すぎます";
        QTest::addRow("through a file") << "file"
                                        << "途中の名前がフォルダーではありません";
        QTest::addRow("file size limit") << "limit"
                                         << "ファイルが大きすぎます";
        QTest::addRow("read-only file system") << "ro"
                                               << "読み出し専用の場所で、書き込めません";
        QTest::addRow("full disk") << "full"
                                   << "空き容量が足りません";
    }
    void failedWritesGiveJapaneseReasons()
    {
        QFETCH(QString, where);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("sheet.pdf"));
        // 256 KiB, far over the 4096-byte limit used by the "limit" row.
        QByteArray bytes(256 * 1024, 'x');
        // These helpers exist only for the rows that need them and are released when the test
        // returns.
        std::unique_ptr<SmallDisk> disk;
        std::unique_ptr<FileSizeLimit> limit;
        if (where == QLatin1String("missing")) {
            // The parent folders do not exist, so opening fails with ENOENT.
            path = dir.filePath(QStringLiteral("no/such/folder/sheet.pdf"));
        } else if (where == QLatin1String("long")) {
            // 300 characters plus ".pdf" is over the 255-byte name limit of common file systems.
            path = dir.filePath(QString(300, QLatin1Char('a')) + QStringLiteral(".pdf"));
        } else if (where == QLatin1String("file")) {
            QFile plain(dir.filePath(QStringLiteral("plain")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            // "plain" is a regular file, so using it as a folder fails with ENOTDIR.
            path = dir.filePath(QStringLiteral("plain/sheet.pdf"));
        } else if (where == QLatin1String("limit")) {
            limit = std::make_unique<FileSizeLimit>(4096);
            // Without an active limit the write could succeed, so the row fails here instead.
            QVERIFY(limit->active());
        } else {
            // Only the "ro" row mounts the small disk read-only; "full" gets a writable one.
            disk = std::make_unique<SmallDisk>(64, where == QLatin1String("ro"));
            if (!disk->mounted()) QSKIP("no file system of its own can be mounted here");
            path = QDir(disk->path()).filePath(QStringLiteral("sheet.pdf"));
        }
        QString error;
        QVERIFY(!writeFileAtomically(path, bytes, &error));
        // Lifts the file size limit as soon as the write has failed, so the checks that follow run
        // without it.
        limit.reset();
        QCOMPARE(error, reason);
        // A failed atomic write must leave no file at the target path.
        QVERIFY(!QFile::exists(path));
    }
};

// The moc output is included because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstReasons)
#include "tst_reasons.moc"
