#pragma once

#include <functional>

namespace kumi {

class Context;

// The load handler of the main window: fills its lists, has `prepareWindows` create and prepare
// the viewer and the sheet window (hidden; the composition knows them), creates the settings
// dialog (hidden), reads bsize01.INI from the starting folder and makes the program's folder
// current. Without a good settings file it says so and ends the program; the caller then shows
// no window.
void startUp(Context& ctx, const std::function<void(Context&)>& prepareWindows);

inline const char* const kStartupFailureText =
    "初期設定データファイル bsize01.INI  が無いか。壊れています。起動できません。";

}  // namespace kumi
