#include "sheet/captions.h"

#include "platform/files.h"
#include "sheet/engine.h"

#include <QLocale>

namespace kumi {

QString sizeCaption(qint64 bytes)
{
    const double kilobytes = double(bytes) / 1000.0;
    // Plain decimal at any size: 100000000 bytes are 100000Kb, never an exponent form.
    return QStringLiteral("  ") + QString::number(kilobytes, 'f', QLocale::FloatingPointShortest) +
           QStringLiteral("Kb");
}

void readCaptionFacts(SheetPicture& picture)
{
    picture.modified = modificationText(picture.path);
    picture.bytes = fileLength(picture.path);
}

QString captionText(int labelno, const QString& name, const QString& path, int cellNumber)
{
    SheetPicture picture;
    picture.name = name;
    picture.path = path;
    if (labelno == 3 || labelno == 4) readCaptionFacts(picture);
    return captionFor(labelno, picture, cellNumber);
}

}  // namespace kumi
