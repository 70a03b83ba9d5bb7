// Every test program decodes pictures and draws metafiles through the helper the program uses:
// the build tree's, which does not lie beside the test programs.

#include "pictures/picturehelper.h"

namespace {

const bool named = [] {
    kumi::setPictureHelper(QStringLiteral(KUMI_PICTURE_HELPER));
    return true;
}();

}  // namespace
