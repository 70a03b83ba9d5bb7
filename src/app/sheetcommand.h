#pragma once

#include "app/sheetoptions.h"
#include "platform/units.h"

#include <QString>

namespace kumi {

// The screen `kumishashin sheet` lays out for, whatever screen (if any) the machine has: the
// window's canvas is as wide as its screen (or a multiple of it), so a command needs one of its
// own to give the same sheet on every machine. 1920 x 1080 pixels of 15 twips (96 dpi), the most
// common desktop screen.
inline constexpr Display kSheetCommandScreen{1920, 1080, 15.0, 15.0};

// The command's exit statuses.
enum SheetStatus : int {
    kSheetDone = 0,
    kSheetSkipped = 1,     // some pictures could not be placed; the sheets were made
    kSheetBadUsage = 2,    // bad arguments, nothing done
    kSheetNotWritten = 3,  // nothing could be written; nothing half-written is left
};

// Makes the sheets `options` asks for with the program put together as the window's, on the
// screen above, with no window shown; the program's pattern pictures lie in `programFolder` and
// so, unless --settings names another, does its settings file. Needs the application object
// (any platform: the offscreen one needs no display). Returns the exit status.
int runSheetCommand(const SheetOptions& options, const QString& programFolder);

}  // namespace kumi
