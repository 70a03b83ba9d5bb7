#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kumi::test {

// A small file system of its own (tmpfs), read-only or of `kib` KiB, where the machine lets the
// test mount one (as root); unmounted when it goes. Tests skip when it could not be mounted.
class SmallDisk {
public:
    SmallDisk(int kib, bool readOnly = false)
    {
        const QString options =
            QStringLiteral("size=%1k,mode=0777%2").arg(kib).arg(readOnly ? ",ro" : "");
        mounted_ = QProcess::execute(QStringLiteral("mount"),
                                     {"-t", "tmpfs", "-o", options, "tmpfs", dir_.path()}) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_) QProcess::execute(QStringLiteral("umount"), {dir_.path()});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

}  // namespace kumi::test
