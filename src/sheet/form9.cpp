/*
 * Gives the never-shown pattern holder its outer size, which spaces the tiles; Forms::form9
 * fetches it through touch.
 */
#include "sheet/form9.h"

#include "core/context.h"
#include "core/forms.h"

namespace kumi {

Form9::Form9(Context& ctx)
{
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Form9"));
    ctx.display.setWindowWidth(this, 1680);
    ctx.display.setWindowHeight(this, 1590);
}

Form9* Forms::form9()
{
    return touch<Form9>(9);
}

}  // namespace kumi
