#pragma once

class QKeyEvent;

namespace kumi {

// Runs the pending events `times` times over, so windows repaint before the handler goes on.
void yieldEvents(int times = 1);

// Windows key codes the handlers test for.
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyF1 = 112;
inline constexpr int kKeyF2 = 113;

// The Windows key code of a Qt key event (F1 -> 112, Esc -> 27, letters as upper-case codes),
// or 0 for keys the program never tests.
int windowsKeyCode(const QKeyEvent* event);

// Mouse buttons and shift states as the handlers see them: left 1, right 2, middle 4;
// Shift 1, Ctrl 2, Alt 4.
inline constexpr int kButtonLeft = 1;
inline constexpr int kButtonRight = 2;
inline constexpr int kButtonMiddle = 4;
inline constexpr int kShiftCtrl = 2;

}  // namespace kumi
