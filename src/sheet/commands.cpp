#include "sheet/commands.h"

#include "core/context.h"
#include "core/form1.h"

namespace kumi {

void wireSheetCommands(Context&, Form1&) {}

}  // namespace kumi
