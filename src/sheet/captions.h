#pragma once

#include <QString>

namespace kumi {

struct SheetPicture;

// The caption of a newly placed cell for caption mode `labelno`: 1 the file name, 2 the full
// path, 3 the file's last modification, 4 its size in kilobytes, 5 the cell number. Empty for 0
// (no caption is made).
QString captionText(int labelno, const QString& name, const QString& path, int cellNumber);

// What the date and size captions say of the file `picture.path`, read from the file now.
void readCaptionFacts(SheetPicture& picture);

// "  123.456Kb": bytes / 1000 as the shortest decimal text.
QString sizeCaption(qint64 bytes);

}  // namespace kumi
