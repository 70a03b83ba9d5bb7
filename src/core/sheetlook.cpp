#include "core/sheetlook.h"

namespace kumi {

void SheetLook::setWindowColour(const QColor& colour)
{
    windowColour_ = colour;
    emit windowColourChanged(colour);
}

void SheetLook::setPictureFrame(int style)
{
    pictureFrame_ = style;
    emit pictureFrameChanged(style);
}

}  // namespace kumi
