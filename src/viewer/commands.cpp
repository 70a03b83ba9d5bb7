/*
 * Wires the main window's Command8 button and its shows11 and m731 menu arrays to the viewer's
 * open, size-mode and remarks handlers, passing each menu item's index on.
 */
#include "viewer/commands.h"

#include "core/context.h"
#include "core/form1.h"
#include "viewer/sizemodes.h"

namespace kumi {

void wireViewerCommands(Context& ctx, Form1& form)
{
    // Each lambda holds ctx by reference, so the context must outlive form; form is the
    // connection's context object, so the connections end with it.
    QObject::connect(form.Command8, &QPushButton::clicked, &form,
                     [&ctx] { openSelectedPicture(ctx); });
    QObject::connect(form.shows11, &MenuArray::triggered, &form,
                     [&ctx](int index) { chooseSizeMode(ctx, index); });
    QObject::connect(form.m731, &MenuArray::triggered, &form,
                     [&ctx](int index) { chooseRemarks(ctx, index); });
}

}  // namespace kumi
