#pragma once

#include <QtGlobal>

namespace kumi {

// The memory the program lets its large holdings take, from the machine's physical memory: on a
// machine of 8 GB or more the figures it was tuned with, on a smaller one less, so that the
// three together stay within an eighth of the memory and a laptop never swaps for them.
struct MemoryBudgets {
    // Bitmaps the undo steps hold beyond the sheet on show; the oldest steps go past it.
    qint64 undoBitmaps = 0;
    // Whole-picture buffers of decodes running at once (progressive JPEGs); one decode always
    // passes, however large.
    qint64 wholePictureDecodes = 0;
    // Pictures the print renderer holds decoded ahead of the one it draws and kept for the next
    // band; one picture is always let in.
    qint64 printPictures = 0;

    bool operator==(const MemoryBudgets&) const = default;
};

// The budgets for a machine of `physicalBytes` (0 or less: unknown, the tuned figures).
MemoryBudgets budgetsFor(qint64 physicalBytes);

// The machine's physical memory in bytes; 0 when the system does not say.
qint64 physicalMemoryBytes();

// The budgets of this machine, worked out once.
const MemoryBudgets& memoryBudgets();

}  // namespace kumi
