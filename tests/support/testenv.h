#pragma once

#include <QString>
#include <QTemporaryDir>

namespace kumi::test {

// A throw-away program folder: the shipped settings file (and, when asked, the pattern pictures)
// copied into a fresh temporary folder.
class ProgramFolder {
public:
    explicit ProgramFolder(bool withPatterns = false);
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// The third-party sample pictures beside the project, or empty text when they are absent.
QString sharedTestData();

// The project's own resources folder (settings file and patterns as shipped).
QString resourcesFolder();

}  // namespace kumi::test
