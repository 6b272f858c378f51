#include "platform/foundation/ProcessHeap.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// Four, with giveBackFree() after each call: twenty video calls in one process stay within a
// few megabytes of the first call's resident memory. With eight it still grows some 18 MB; two
// make the media threads wait for each other's arena, at more CPU for the same calls.
[[maybe_unused]] constexpr int kArenas = 4;
} // namespace

void ProcessHeap::limitArenas()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void ProcessHeap::giveBackFree()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
