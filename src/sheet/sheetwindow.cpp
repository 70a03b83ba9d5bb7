#include "sheet/sheetwindow.h"

#include "core/context.h"
#include "core/forms.h"
#include "platform/units.h"
#include "sheet/form2.h"

namespace kumi {

void loadSheetWindow(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    const Display& d = ctx.display;
    f2->Imagex.templateControl()->hide();
    d.setTop(f2->Label1, 50);
    d.setLeft(f2->Label1, roundHalfEven((d.windowWidth(f2) - d.width(f2->Label1)) / 2));
    f2->Label1->hide();
    f2->Text2->hide();
    f2->drawing().setKeeping(true);
}

void wireSheetWindow(Context&, Form2&) {}

}  // namespace kumi
