/*
 * Implements the three parts of a file chooser: a drive list, a folder list and a file list.
 * DriveList fills a combo box with the file system root, the home folder and the real mounted
 * volumes, and can select the volume that holds a path. FolderList shows a folder's ancestors and
 * sub-folders and reopens on activation or Enter. FileList shows one folder's files filtered by
 * suffix. The folder and file lists accept a path only when readableFolder passes. Both sort names
 * through sortNames, ignoring case and comparing runs of digits by value.
 */
#include "platform/controls/lists.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>
#include <algorithm>

namespace kumi {

bool readableFolder(const QString& path)
{
    const QFileInfo info(path);
    // A folder must be executable as well as readable, because without that its entries cannot be
    // opened. An empty path is refused outright.
    return !path.isEmpty() && info.isDir() && info.isReadable() && info.isExecutable();
}

namespace {

void sortNames(QStringList& names)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode puts "img2" before "img10".
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
}

// One size for every entry's icon: a style may hold a folder icon only at sizes that, at a
// fractional scale, draw the open and the closed folder at different sizes.
QIcon iconAt(const QIcon& icon, QSize size, qreal ratio)
{
    // The size in device pixels: 16x16 at ratio 1.25 is 20x20. A pixmap the style returns at
    // another size is scaled to exactly that.
    const QSize device = (QSizeF(size) * ratio).toSize();
    QPixmap pixmap = icon.pixmap(size, ratio);
    if (pixmap.size() != device)
        pixmap = pixmap.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // With the ratio set, the pixmap draws at the logical icon size again.
    pixmap.setDevicePixelRatio(ratio);
    return QIcon(pixmap);
}

}  // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent)
{
    refresh();
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) { emit driveChanged(); });
}

void DriveList::refresh()
{
    // The blocker lasts the whole refill, so clearing, adding and the final setCurrentIndex raise
    // no driveChanged; refresh itself never raises it.
    QSignalBlocker block(this);
    const QString current = drive();
    clear();
    // The root and home come first and in that order. A volume whose root repeats one of them is
    // skipped by the contains check below.
    QStringList roots{QDir::rootPath(), QDir::homePath()};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const QString root = volume.rootPath();
        const QByteArray type = volume.fileSystemType();
        // Kernel and memory file systems are not places pictures are kept.
        static const QList<QByteArray> pseudo{"proc",   "sysfs",   "devtmpfs", "devpts",  "tmpfs",
                                              "cgroup", "cgroup2", "overlay",  "squashfs"};
        if (pseudo.contains(type) || root.startsWith(QLatin1String("/proc")) ||
            root.startsWith(QLatin1String("/sys")) || root.startsWith(QLatin1String("/dev")) ||
            root.startsWith(QLatin1String("/run")) || root.startsWith(QLatin1String("/snap")))
            continue;
        if (!roots.contains(root)) roots.append(root);
    }
    for (const QString& root : roots) {
        QString label = root;
        const QStorageInfo volume(root);
        if (root != QDir::homePath() && !volume.displayName().isEmpty() &&
            volume.displayName() != root)
            label += QStringLiteral("  [%1]").arg(volume.displayName());
        // Each entry's data is the bare root; drive, roots and setDriveFor read that, not the
        // label.
        addItem(label, root);
    }
    const int keep = findData(current);
    // The previous drive stays selected while it is still listed; otherwise the first entry, the
    // file system root, is chosen.
    setCurrentIndex(keep >= 0 ? keep : 0);
}

QString DriveList::drive() const
{
    return currentData().toString();
}

QStringList DriveList::roots() const
{
    QStringList list;
    for (int i = 0; i < count(); ++i) list.append(itemData(i).toString());
    return list;
}

bool DriveList::setDriveFor(const QString& path)
{
    if (path.isEmpty()) return false;
    const QString clean = QDir::cleanPath(path);
    // The longest root that holds the path wins. For "/home/me/pics" with roots "/", "/home" and
    // "/home/me", "/home/me" (8 characters) beats "/home" (5) and "/" (1).
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        const bool holds =
            clean == root || root == QDir::rootPath() || clean.startsWith(root + QLatin1Char('/'));
        if (holds && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    if (best < 0) return false;
    // Not blocked, so driveChanged fires if the index actually moves.
    setCurrentIndex(best);
    return true;
}

FolderList::FolderList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    setIconSize(QSize(side, side));
    // Each entry stores its full path, so activating it opens that folder.
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { setPath(item->data(Qt::UserRole).toString()); });
}

bool FolderList::setPath(const QString& path)
{
    if (!readableFolder(path)) return false;
    // Relative paths and trailing separators are normalised so that the ancestor chain built in
    // fill ends in a clean root.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QDir dir(clean);
    // Without QDir::Hidden, hidden folders are not listed.
    QStringList subfolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    sortNames(subfolders);
    // path_ changes only after the folder passed readableFolder, so a refused path leaves the list
    // untouched.
    path_ = clean;
    fill(subfolders);
    emit pathChanged();
    return true;
}

QString FolderList::entryPath(int row) const
{
    const QListWidgetItem* it = item(row);
    return it ? it->data(Qt::UserRole).toString() : QString();
}

void FolderList::fill(const QStringList& subfolders)
{
    clear();
    QStringList chain;
    // Walks up through QFileInfo::path(): "/home/me/pics" gives "/", "/home", "/home/me",
    // "/home/me/pics".
    for (QString p = path_;; p = QFileInfo(p).path()) {
        chain.prepend(p);
        // The fixed-point test ends the walk at a root other than QDir::rootPath(), whose parent
        // is itself.
        if (p == QDir::rootPath() || QFileInfo(p).path() == p) break;
    }
    const QString indentUnit = QStringLiteral("  ");
    const qreal ratio = devicePixelRatioF();
    const QIcon openIcon = iconAt(style()->standardIcon(QStyle::SP_DirOpenIcon), iconSize(), ratio);
    const QIcon closedIcon = iconAt(style()->standardIcon(QStyle::SP_DirIcon), iconSize(), ratio);
    int depth = 0;
    for (const QString& p : chain) {
        // The root's fileName is empty, so it is shown as its path.
        const QString name = p == QDir::rootPath() ? p : QFileInfo(p).fileName();
        auto* entry = new QListWidgetItem(openIcon, indentUnit.repeated(depth) + name);
        entry->setData(Qt::UserRole, p);
        addItem(entry);
        // Each level is indented two more spaces, and the sub-folders sit one level deeper than
        // the open folder.
        ++depth;
    }
    // The open folder is the last ancestor added, so it becomes the current row.
    setCurrentRow(count() - 1);
    for (const QString& name : subfolders) {
        auto* entry = new QListWidgetItem(closedIcon, indentUnit.repeated(depth) + name);
        entry->setData(Qt::UserRole, QDir(path_).filePath(name));
        addItem(entry);
    }
}

void FolderList::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        // Enter opens the current entry. Every other key keeps the list's usual navigation.
        setPath(currentItem()->data(Qt::UserRole).toString());
        return;
    }
    QListWidget::keyPressEvent(event);
}

FileList::FileList(const QStringList& suffixes, QWidget* parent)
    : QListWidget(parent), suffixes_(suffixes)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit entryClicked(row(item)); });
}

bool FileList::setPath(const QString& path)
{
    if (!readableFolder(path)) return false;
    path_ = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    refresh();
    return true;
}

QStringList listedFiles(const QString& folder, const QStringList& suffixes, bool everyFile)
{
    QStringList names;
    // Every-file mode adds hidden entries, system entries (which include broken symbolic links)
    // and directories. Real directories are then dropped below.
    const QDir::Filters filters =
        everyFile ? QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot
                  : QDir::Files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(filters)) {
        // A symbolic link is kept whatever it points at, even a folder.
        if (info.isDir() && !info.isSymLink()) continue;
        const QString name = info.fileName();
        for (const QString& suffix : suffixes) {
            // The name must be longer than the suffix: with ".jpg", "a.JPG" is listed but a file
            // named only ".jpg" is not.
            if (name.endsWith(suffix, Qt::CaseInsensitive) && name.size() > suffix.size()) {
                names.append(name);
                break;
            }
        }
    }
    sortNames(names);
    return names;
}

void FileList::refresh()
{
    clear();
    // With no folder opened yet, the list stays empty.
    if (path_.isEmpty()) return;
    addItems(listedFiles(path_, suffixes_, everyFile_));
}

void FileList::setListsEveryFile(bool on)
{
    everyFile_ = on;
    refresh();
}

QString FileList::entryText(int index) const
{
    const QListWidgetItem* it = item(index);
    return it ? it->text() : QString();
}

bool FileList::isEntrySelected(int index) const
{
    const QListWidgetItem* it = item(index);
    return it && it->isSelected();
}

void FileList::setEntrySelected(int index, bool selected)
{
    // An index out of range is ignored.
    if (QListWidgetItem* it = item(index)) it->setSelected(selected);
}

}  // namespace kumi
