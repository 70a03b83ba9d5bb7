#pragma once

#include "platform/controls/window.h"
#include "pictures/pictures.h"

namespace kumi {

class Context;

// Holds the background pattern of the last layout; never shown. Tiles are laid on a grid of
// its outer size.
class Form9 : public Window {
    Q_OBJECT
public:
    explicit Form9(Context& ctx);
    Picture picture;  // the pattern; empty when none could be loaded
};

}  // namespace kumi
