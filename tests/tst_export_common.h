#pragma once

#include "export/exportwindows.h"
#include "export/messages.h"
#include "support/scripted_ui.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <functional>

namespace kumi::test {

inline const QString kSaveFolderTitle = QStringLiteral("保存したいホルダーを選択してください。");

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything in a folder, sub-folders included, by name.
inline QStringList folderEntries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

inline QStringList listEntries(const FileList* list)
{
    QStringList out;
    for (int i = 0; i < list->entryCount(); ++i) out << list->entryText(i);
    return out;
}

// The user's part in the save name dialog: optionally a quality, then the name, then OK.
inline std::function<void(QWidget*)> typeNameAndOk(const QString& name, const QString& quality = {})
{
    return [name, quality](QWidget* dialog) {
        auto* f8 = qobject_cast<Form8*>(dialog);
        QVERIFY(f8);
        if (!quality.isNull()) f8->Combo1->setEditText(quality);
        // Whatever the box holds is selected and typed over.
        f8->Text1->setFocus();
        QTest::keyClick(f8->Text1, Qt::Key_A, Qt::ControlModifier);
        if (name.isEmpty())
            QTest::keyClick(f8->Text1, Qt::Key_Delete);
        else
            QTest::keyClicks(f8->Text1, name);
        QTest::mouseClick(f8->Command1, Qt::LeftButton);
    };
}

// The user's part when the dialog comes back after a Cancel: the close box.
inline void closeTheDialog(QWidget* dialog)
{
    QVERIFY(qobject_cast<Form8*>(dialog));
    dialog->close();
}

inline QImage rgb32(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// A picture whose every pixel differs from its neighbours, so a copy taken one pixel off shows.
inline QImage gradientPicture(QSize size, int blue)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, blue));
    return image;
}

}  // namespace kumi::test
