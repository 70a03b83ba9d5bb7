#pragma once

#include <QString>
#include <optional>

namespace kumi {

class Context;

// The slide-show menu m31(index): 0 start ascending, 1 start descending, 2 stop. A start shows
// the selected picture at once and its neighbours one per tick of Form1.Timer1.
void chooseSlideShowItem(Context& ctx, int index);

// "スライド終了" (Form1.Command11).
void stopSlideShow(Context& ctx);

// Form1.Timer1: shows the next picture of the show, or ends it.
void onSlideTick(Context& ctx);

// The time per picture from the text of Form1.Combo1, in whole milliseconds. Empty when the
// text is not a number of seconds the timer can take; `problem` then holds the message to show.
std::optional<int> slideIntervalMs(const QString& text, QString* problem = nullptr);

}  // namespace kumi
