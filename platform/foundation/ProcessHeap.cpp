#include "platform/foundation/ProcessHeap.h"

// Under AddressSanitizer the program's heap is the sanitizer's: glibc's is never used, and is
// not set up before the threads start. Trimming it gives nothing back, and two threads that
// trim it first at the same moment both set it up (glibc then reads an arena not yet made, or
// counts one thread too many on it and aborts as the threads end).
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_SANITIZER_HEAP 1
#endif
#endif

#if defined(__GLIBC__) && !defined(VELMORA_SANITIZER_HEAP)
#define VELMORA_GLIBC_HEAP 1
#include <malloc.h>
#endif

namespace {
// Four, with giveBackFree() once the calls have gone: twenty video calls in one process stay
// within a few megabytes of the first call's resident memory. With eight it still grows some 18 MB; two
// make the media threads wait for each other's arena, at more CPU for the same calls.
[[maybe_unused]] constexpr int kArenas = 4;
} // namespace

void ProcessHeap::limitArenas()
{
#ifdef VELMORA_GLIBC_HEAP
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void ProcessHeap::giveBackFree()
{
#ifdef VELMORA_GLIBC_HEAP
    malloc_trim(0);
#endif
}

bool ProcessHeap::givesBack()
{
#ifdef VELMORA_GLIBC_HEAP
    return true;
#else
    return false;
#endif
}
