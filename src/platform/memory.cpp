#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kumi {

void returnLargeBlocksWhenFreed()
{
#if defined(__GLIBC__)
    // Setting the threshold also stops the library from raising it each time such a block is
    // freed, after which picture buffers would come from the heap and stay there.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace kumi
