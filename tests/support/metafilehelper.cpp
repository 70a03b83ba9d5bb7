// Every test program draws metafiles through the helper the program uses: the build tree's, which
// does not lie beside the test programs.

#include "pictures/metafiles.h"

namespace {

const bool named = [] {
    kumi::setMetafileHelper(QStringLiteral(KUMI_METAFILE_HELPER));
    return true;
}();

}  // namespace
