/*
 * Connects the slide show menu, the stop button and the main window's timer to the slide show
 * functions; each connection ends with the form.
 */
#include "slideshow/commands.h"

#include "core/context.h"
#include "core/form1.h"
#include "slideshow/slideshow.h"

namespace kumi {

void wireSlideShowCommands(Context& ctx, Form1& form)
{
    QObject::connect(form.m31, &MenuArray::triggered, &form,
                     [&ctx](int index) { chooseSlideShowItem(ctx, index); });
    QObject::connect(form.Command11, &QPushButton::clicked, &form, [&ctx] { stopSlideShow(ctx); });
    QObject::connect(form.Timer1, &QTimer::timeout, &form, [&ctx] { onSlideTick(ctx); });
}

}  // namespace kumi
