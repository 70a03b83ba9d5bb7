#pragma once

namespace kumi {

class Context;
class Form2;

// Load of the sheet window: the templates and the title hidden, the title centred at the top,
// the window keeping what is drawn on it.
void loadSheetWindow(Context& ctx);

// Connects the sheet window's controls to their handlers.
void wireSheetWindow(Context& ctx, Form2& form);

}  // namespace kumi
