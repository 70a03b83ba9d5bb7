#include "support/testenv.h"

#include <QDir>
#include <QFile>

namespace kumi::test {

ProgramFolder::ProgramFolder(bool withPatterns)
{
    const QDir res(resourcesFolder());
    QFile::copy(res.filePath(QStringLiteral("bsize01.INI")), file(QStringLiteral("bsize01.INI")));
    QFile::copy(res.filePath(QStringLiteral("palette.jpg")), file(QStringLiteral("palette.jpg")));
    if (withPatterns) {
        for (const QString& name : res.entryList({QStringLiteral("m*.jpg")}, QDir::Files))
            QFile::copy(res.filePath(name), file(name));
    }
}

QString sharedTestData()
{
    const QString path = QStringLiteral(KUMI_SHARED_TESTDATA);
    return QDir(path).exists() ? path : QString();
}

QString resourcesFolder()
{
    return QStringLiteral(KUMI_SOURCE_DIR "/resources");
}

}  // namespace kumi::test
