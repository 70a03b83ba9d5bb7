#pragma once

namespace kumi {

class Context;

// Puts the program together on a new context: makes the context's services (Services), registers
// every window with the registry (its class, load and unload handler) and has each subsystem
// connect the main window's controls it answers when that window is built. Call it once, before
// the first window is touched.
void composeProgram(Context& ctx);

}  // namespace kumi
