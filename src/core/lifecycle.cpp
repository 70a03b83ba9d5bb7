#include "core/lifecycle.h"

#include "core/context.h"
#include "core/forms.h"
#include "platform/controls/window.h"
#include "platform/events.h"

#include <QWidget>

namespace kumi {

void onMainWindowUnload(Context& ctx)
{
    for (int n : {2, 3, 4}) ctx.forms().unload(n);
}

void onSheetWindowUnload(Context& ctx)
{
    ctx.endingCleanly();
    for (int n : {1, 3, 4, 5, 6, 7, 8, 9, 10}) ctx.forms().unload(n);
}

void closeProgram(Context& ctx)
{
    ctx.endProgram();
}

// Normal state and in front; a window that was never shown stays hidden, as the keys only
// change its state and stacking.
static void restoreAndRaise(QWidget* window)
{
    if (!window) return;
    setNormalState(window);
    if (!window->isVisible()) return;
    window->raise();
    window->activateWindow();
}

void onWindowKey(Context& ctx, int keyCode)
{
    if (keyCode == kKeyF1) restoreAndRaise(ctx.forms().window(1));
    if (keyCode == kKeyF2) restoreAndRaise(ctx.forms().window(2));
}

}  // namespace kumi
