#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QStringList>

namespace kumi {

// The drive list: the roots of the mounted volumes, with the home folder second. Choosing an
// entry raises driveChanged.
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);

    // Reads the mounted volumes again.
    void refresh();
    QString drive() const;
    // Selects the entry whose root holds `path` most closely; false when none does. Raises
    // driveChanged when the selection moves.
    bool setDriveFor(const QString& path);
    QStringList roots() const;

signals:
    void driveChanged();
};

// The folder list: the open folder's ancestors from the root down, then its sub-folders.
// Double-click (or Enter) opens an entry. pathChanged is raised whenever the path changes, by
// the user or by setPath.
class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);

    QString path() const { return path_; }
    // Opens `path`; a folder that does not exist or cannot be read leaves the list as it was and
    // gives false.
    bool setPath(const QString& path);
    // The full path shown by entry `row`.
    QString entryPath(int row) const;

signals:
    void pathChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fill(const QStringList& subfolders);
    QString path_;
};

// A folder the lists can open: a folder that can be read and entered.
bool readableFolder(const QString& path);

// The names of the files of `folder` that end in one of `suffixes` (any letter case), in the
// file list's order: by name, ignoring case, numbers by their value. `everyFile`: hidden files
// and symbolic links too, whatever they point at.
QStringList listedFiles(const QString& folder, const QStringList& suffixes, bool everyFile = false);

// The file list: the files of one folder whose names end in one of the given suffixes (any
// letter case), sorted by name, several selectable at once (Shift and Ctrl clicks).
class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(const QStringList& suffixes, QWidget* parent = nullptr);

    QString path() const { return path_; }
    // Shows the files of `path`; a folder that cannot be read leaves the list as it was and gives
    // false.
    bool setPath(const QString& path);
    void refresh();
    // Also lists hidden files and symbolic links, whatever they point at (broken ones included):
    // a list of the files a save could replace must leave none out.
    void setListsEveryFile(bool on);

    int entryCount() const { return count(); }
    QString entryText(int index) const;
    bool isEntrySelected(int index) const;
    void setEntrySelected(int index, bool selected);

signals:
    void entryClicked(int index);

private:
    QStringList suffixes_;
    QString path_;
    bool everyFile_ = false;
};

}  // namespace kumi
