#pragma once

#include "core/form1.h"
#include "support/appfixture.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

namespace kumi::test {

// A folder of small pictures made on the spot, and a way to select some of them in the file
// list and lay them out.
struct PictureFolder {
    QTemporaryDir dir;

    // Writes a picture of `size` pixels filled with `color` (JPEG or BMP by the name's suffix).
    QString add(const QString& name, QSize size, const QColor& color = Qt::darkCyan)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir.filePath(name);
        image.save(path, nullptr, 60);
        return path;
    }
    QString path() const { return dir.path(); }
};

// Opens `folder` in the folder list and selects the named entries (all when empty).
inline void selectFiles(Context& ctx, const QString& folder, const QStringList& names = {})
{
    Form1* f1 = ctx.forms().form1();
    f1->Dir1->setPath(folder);
    f1->File1->clearSelection();
    for (int i = 0; i < f1->File1->entryCount(); ++i)
        f1->File1->setEntrySelected(i, names.isEmpty() || names.contains(f1->File1->entryText(i)));
}

}  // namespace kumi::test
