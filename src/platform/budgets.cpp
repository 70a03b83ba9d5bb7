#include "platform/budgets.h"

#include <unistd.h>
#include <algorithm>

namespace kumi {

namespace {

constexpr qint64 kMegabyte = qint64(1) << 20;

// The figures the program was tuned with on an 8 GB machine, and the share of physical memory
// each takes on a smaller one: an undo step of a 100-photo sheet is some 30 MB, a 24-megapixel
// progressive JPEG needs 70 MB of coefficients, a 300 dpi cell a few megabytes.
constexpr qint64 kUndoBitmaps = 512 * kMegabyte;
constexpr qint64 kUndoShare = 16;
constexpr qint64 kWholePictureDecodes = 96 * kMegabyte;
constexpr qint64 kDecodeShare = 64;
constexpr qint64 kPrintPictures = 256 * kMegabyte;
constexpr qint64 kPrintShare = 32;

}  // namespace

MemoryBudgets budgetsFor(qint64 physicalBytes)
{
    MemoryBudgets b{kUndoBitmaps, kWholePictureDecodes, kPrintPictures};
    if (physicalBytes <= 0) return b;
    b.undoBitmaps = std::min(b.undoBitmaps, physicalBytes / kUndoShare);
    b.wholePictureDecodes = std::min(b.wholePictureDecodes, physicalBytes / kDecodeShare);
    b.printPictures = std::min(b.printPictures, physicalBytes / kPrintShare);
    return b;
}

qint64 physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return qint64(pages) * qint64(pageSize);
}

const MemoryBudgets& memoryBudgets()
{
    static const MemoryBudgets budgets = budgetsFor(physicalMemoryBytes());
    return budgets;
}

}  // namespace kumi
