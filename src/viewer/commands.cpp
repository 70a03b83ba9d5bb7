#include "viewer/commands.h"

#include "core/context.h"
#include "core/form1.h"

namespace kumi {

void wireViewerCommands(Context&, Form1&) {}

}  // namespace kumi
