// The huge cell against the same photo at the default size: time to an answer and peak resident
// memory, each case in a process of its own (see hostilecell.h).
//
//   bench_hostile_cell

#include "hostilecell.h"
#include "platform/memory.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    kumi::returnLargeBlocksWhenFreed();  // as the program's main() does
    QApplication app(argc, argv);
    if (kumibench::isHostileCellChild()) return kumibench::runHostileCellChild();
    return kumibench::reportHugeCell() ? 0 : 2;
}
