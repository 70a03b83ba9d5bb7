#include "platform/userfolder.h"
#include "support/filesizelimit.h"
#include "support/testenv.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kumi;
using namespace kumi::test;

namespace {

const QString kName = QStringLiteral("kumishashin");
const QString kSettings = QStringLiteral("bsize01.INI");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QProcessEnvironment envWith(std::initializer_list<std::pair<const char*, QString>> vars)
{
    QProcessEnvironment env;
    for (const auto& [name, value] : vars) env.insert(QString::fromLatin1(name), value);
    return env;
}

// An installed tree: <root>/bin/ and <root>/share/kumishashin/ with the shipped settings file and
// the first three patterns.
struct InstalledTree {
    QTemporaryDir root;
    QString bin() const { return root.filePath(QStringLiteral("bin")); }
    QString data() const { return root.filePath(QStringLiteral("share/kumishashin")); }

    InstalledTree()
    {
        QDir().mkpath(bin());
        QDir().mkpath(data());
        const QDir res(resourcesFolder());
        for (const QString& name : {kSettings, QStringLiteral("m1.jpg"), QStringLiteral("m2.jpg"),
                                    QStringLiteral("m3.jpg")})
            QFile::copy(res.filePath(name), QDir(data()).filePath(name));
    }
    QStringList shipped() const { return QDir(data()).entryList(QDir::Files, QDir::Name); }
};

}  // namespace

class TstUserFolder : public QObject {
    Q_OBJECT
private slots:
    void whereTheUserFolderLies_data()
    {
        QTest::addColumn<QProcessEnvironment>("env");
        QTest::addColumn<QString>("expected");
        QTest::addRow("XDG_DATA_HOME set")
            << envWith({{"HOME", "/home/hana"}, {"XDG_DATA_HOME", "/data/hana"}})
            << "/data/hana/kumishashin";
        QTest::addRow("XDG_DATA_HOME empty")
            << envWith({{"HOME", "/home/hana"}, {"XDG_DATA_HOME", ""}})
            << "/home/hana/.local/share/kumishashin";
        QTest::addRow("XDG_DATA_HOME unset")
            << envWith({{"HOME", "/home/hana"}}) << "/home/hana/.local/share/kumishashin";
        QTest::addRow("XDG_DATA_HOME relative is passed over")
            << envWith({{"HOME", "/home/hana"}, {"XDG_DATA_HOME", "data"}})
            << "/home/hana/.local/share/kumishashin";
        QTest::addRow("HOME with a trailing slash")
            << envWith({{"HOME", "/home/hana/"}}) << "/home/hana/.local/share/kumishashin";
        QTest::addRow("Japanese and spaces")
            << envWith({{"HOME", "/home/花子 さん"}}) << "/home/花子 さん/.local/share/kumishashin";
        QTest::addRow("HOME unset, XDG_DATA_HOME set")
            << envWith({{"XDG_DATA_HOME", "/data/hana"}}) << "/data/hana/kumishashin";
        QTest::addRow("HOME unset") << envWith({}) << QString();
        QTest::addRow("HOME empty") << envWith({{"HOME", ""}}) << QString();
    }
    void whereTheUserFolderLies()
    {
        QFETCH(QProcessEnvironment, env);
        QFETCH(QString, expected);
        QCOMPARE(userFolderPath(kName, env), expected);
    }

    // The shipped data counts only beside an installed bin/ folder; a folder holding the settings
    // file itself (the build tree, a copied folder) runs as it always has.
    void installedOrNot()
    {
        InstalledTree tree;
        QCOMPARE(installedDataFolder(tree.bin(), kName, kSettings), tree.data());

        QFile::copy(QDir(tree.data()).filePath(kSettings), QDir(tree.bin()).filePath(kSettings));
        QCOMPARE(installedDataFolder(tree.bin(), kName, kSettings), QString());

        QTemporaryDir copied;
        QCOMPARE(installedDataFolder(copied.path(), kName, kSettings), QString());

        InstalledTree withoutSettings;
        QFile::remove(QDir(withoutSettings.data()).filePath(kSettings));
        QCOMPARE(installedDataFolder(withoutSettings.bin(), kName, kSettings), QString());
    }

    void firstUseCopiesTheShippedFiles()
    {
        InstalledTree tree;
        QTemporaryDir home;
        const QString homePath = home.filePath(QStringLiteral("ホーム フォルダー"));
        QVERIFY(QDir().mkpath(homePath));
        const UserFolder folder =
            prepareUserFolder(tree.data(), kName, envWith({{"HOME", homePath}}));
        QCOMPARE(folder.problem, QString());
        QCOMPARE(folder.path, homePath + QStringLiteral("/.local/share/kumishashin"));
        const QDir user(folder.path);
        QCOMPARE(user.entryList(QDir::Files, QDir::Name), tree.shipped());
        for (const QString& name : tree.shipped())
            QCOMPARE(readAll(user.filePath(name)), readAll(QDir(tree.data()).filePath(name)));
    }

    // Whatever the user's folder already holds stays as it is, also when a newer package ships
    // other files; only missing files are copied.
    void neverOverwrites_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("held");
        QTest::addRow("saved settings")
            << kSettings << QByteArray("\"720\",\"100\",\"300\",\"0\",\"-280\"\r\n");
        QTest::addRow("broken settings") << kSettings << QByteArray("\"720\",\"12");
        QTest::addRow("empty settings") << kSettings << QByteArray();
        QTest::addRow("the user's own pattern")
            << QStringLiteral("m2.jpg") << QByteArray("not the shipped picture");
    }
    void neverOverwrites()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, held);
        InstalledTree tree;
        QTemporaryDir home;
        const QProcessEnvironment env = envWith({{"XDG_DATA_HOME", home.path()}});
        const QDir user(home.filePath(kName));
        QVERIFY(user.mkpath(QStringLiteral(".")));
        write(user.filePath(file), held);

        // A reinstall with changed data: the held file is kept, the others are filled in.
        write(QDir(tree.data()).filePath(file), "shipped anew");
        const UserFolder folder = prepareUserFolder(tree.data(), kName, env);
        QCOMPARE(folder.problem, QString());
        QCOMPARE(readAll(user.filePath(file)), held);
        QCOMPARE(user.entryList(QDir::Files, QDir::Name), tree.shipped());
        for (const QString& name : tree.shipped()) {
            if (name != file)
                QCOMPARE(readAll(user.filePath(name)), readAll(QDir(tree.data()).filePath(name)));
        }

        // A pattern the user deleted comes back at the next start; the held file still stays.
        QVERIFY(QFile::remove(user.filePath(QStringLiteral("m3.jpg"))));
        QCOMPARE(prepareUserFolder(tree.data(), kName, env).problem, QString());
        QVERIFY(QFile::exists(user.filePath(QStringLiteral("m3.jpg"))));
        QCOMPARE(readAll(user.filePath(file)), held);
    }

    void foldersThatCannotBeMade_data()
    {
        // `home` and `xdg` are relative to a temporary folder holding the regular file "file".
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("said");
        QTest::addRow("HOME unset") << QString() << QString() << "環境変数 HOME";
        QTest::addRow("XDG_DATA_HOME is a file") << "home"
                                                 << "file"
                                                 << "はフォルダーではなくファイル";
        QTest::addRow("home folder is a file")
            << "file" << QString() << "はフォルダーではなくファイル";
        QTest::addRow("the user folder is taken by a file") << "home"
                                                            << "taken"
                                                            << "はフォルダーではなくファイル";
    }
    void foldersThatCannotBeMade()
    {
        QFETCH(QString, home);
        QFETCH(QString, xdg);
        QFETCH(QString, said);
        InstalledTree tree;
        QTemporaryDir dir;
        write(dir.filePath(QStringLiteral("file")), "a file");
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("taken"))));
        write(dir.filePath(QStringLiteral("taken/kumishashin")), "a file");
        QProcessEnvironment env;
        if (!home.isEmpty()) env.insert(QStringLiteral("HOME"), dir.filePath(home));
        if (!xdg.isEmpty()) env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(xdg));

        const UserFolder folder = prepareUserFolder(tree.data(), kName, env);
        QVERIFY2(folder.problem.contains(said), qPrintable(folder.problem));
        QVERIFY(folder.problem.endsWith(QStringLiteral("\n起動できません。")));
        if (!folder.path.isEmpty())
            QVERIFY2(folder.problem.contains(folder.path), qPrintable(folder.problem));
    }

    void readOnlyHome()
    {
        if (::geteuid() == 0) QSKIP("the superuser writes into any folder");
        InstalledTree tree;
        QTemporaryDir home;
        QVERIFY(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::ExeOwner));
        const UserFolder folder =
            prepareUserFolder(tree.data(), kName, envWith({{"HOME", home.path()}}));
        QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(folder.problem.contains(home.path() + QStringLiteral(" に書き込めません")),
                 qPrintable(folder.problem));
    }

    // The disk fills while the patterns are copied: the message names the file, no part of it
    // is left behind, and the next start with room to spare completes the folder.
    void fullDisk()
    {
        InstalledTree tree;
        QTemporaryDir home;
        const QProcessEnvironment env = envWith({{"XDG_DATA_HOME", home.path()}});
        const QDir user(home.filePath(kName));
        UserFolder folder;
        {
            const FileSizeLimit limit(1024);  // the settings file fits, no pattern does
            QVERIFY(limit.active());
            folder = prepareUserFolder(tree.data(), kName, env);
        }
        QVERIFY2(folder.problem.startsWith(
                     QStringLiteral("m1.jpg を個人用フォルダー %1 に").arg(user.path())),
                 qPrintable(folder.problem));
        QVERIFY(folder.problem.endsWith(QStringLiteral("\n起動できません。")));
        QCOMPARE(user.entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{kSettings});

        folder = prepareUserFolder(tree.data(), kName, env);
        QCOMPARE(folder.problem, QString());
        QCOMPARE(user.entryList(QDir::Files, QDir::Name), tree.shipped());
    }
};

QTEST_GUILESS_MAIN(TstUserFolder)
#include "tst_userfolder.moc"
