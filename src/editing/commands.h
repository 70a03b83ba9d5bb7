#pragma once

namespace kumi {

class Context;
class Form1;

// Connects the main window's controls and menu items that this subsystem answers.
void wireEditingCommands(Context& ctx, Form1& form);

}  // namespace kumi
