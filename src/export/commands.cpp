#include "export/commands.h"

#include "core/context.h"
#include "core/form1.h"

namespace kumi {

void wireExportCommands(Context&, Form1&) {}

}  // namespace kumi
