#pragma once

// VELMORA_LEAKS_CHECKED is defined where this build runs AddressSanitizer's leak checker.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_LEAKS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_LEAKS_CHECKED 1
#endif
#endif
