#include "sheet/captions.h"

#include "platform/files.h"

#include <QLocale>

namespace kumi {

QString sizeCaption(qint64 bytes)
{
    const double kilobytes = double(bytes) / 1000.0;
    // Plain decimal at any size: 100000000 bytes are 100000Kb, never an exponent form.
    return QStringLiteral("  ") + QString::number(kilobytes, 'f', QLocale::FloatingPointShortest) +
           QStringLiteral("Kb");
}

QString captionText(int labelno, const QString& name, const QString& path, int cellNumber)
{
    switch (labelno) {
        case 1:
            return name;
        case 2:
            return path;
        case 3:
            return modificationText(path);
        case 4:
            return sizeCaption(std::max<qint64>(0, fileLength(path)));
        case 5:
            return QStringLiteral("  N0. ") + QString::number(cellNumber);
        default:
            return {};
    }
}

}  // namespace kumi
