#include "slideshow/commands.h"

#include "core/context.h"
#include "core/form1.h"

namespace kumi {

void wireSlideShowCommands(Context&, Form1&) {}

}  // namespace kumi
