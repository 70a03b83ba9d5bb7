#include "viewer/viewerrun.h"

#include "core/context.h"
#include "core/forms.h"
#include "viewer/form3.h"
#include "viewer/picturesource.h"

namespace kumi {

void onViewerUnload(Context& ctx)
{
    // The window goes later, with the event loop: its picture no longer asks the source for
    // anything, and a read still waiting is overtaken.
    if (auto* f3 = qobject_cast<Form3*>(ctx.forms().loaded(3)))
        f3->Image1->setPictureSource(nullptr);
    ctx.services.viewerPictures->drop();
    *ctx.services.viewer = {};
}

}  // namespace kumi
