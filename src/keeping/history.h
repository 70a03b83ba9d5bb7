#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace kumi {

// The sheet files a person opened or saved last, the newest first, and the sheet of the last
// clean end, kept in the program's data folder from one run to the next. The program's context
// holds one (Services::history).
class SheetHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxFiles = 6;
    // The list file is a few lines of paths; anything much larger is not ours.
    static constexpr qint64 kMaxListBytes = 64 * 1024;

    SheetHistory() = default;

    // Reads the list kept in `folder` (a missing or unreadable list is an empty one); changes
    // are written there from now on. Empty: kept for this run only.
    void setFolder(const QString& folder);

    QStringList files() const { return files_; }
    // `path` becomes the newest; the oldest beyond kMaxFiles drop off.
    void add(const QString& path);

    // Where the sheet of the last clean end is kept; empty without a folder.
    QString lastSheetPath() const;
    bool hasLastSheet() const;
    // Keeps `bytes` (a sheet file) as the sheet of this clean end.
    void keepLastSheet(const QByteArray& bytes);

signals:
    void changed();

private:
    void write();

    QString folder_;
    QStringList files_;
};

}  // namespace kumi
