#pragma once

#include <algorithm>

// How many rounds a benchmark times. Its figures come from a release build, which times every
// round; under the sanitizers the figures mean nothing and the run only has to show the work
// done, and done again, so two rounds do.
namespace BenchmarkRounds {
#if defined(__SANITIZE_ADDRESS__) // GCC
constexpr bool kSanitized = true;
#elif defined(__has_feature) // clang
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr int of(int releaseRounds)
{
    return kSanitized ? std::min(releaseRounds, 2) : releaseRounds;
}
} // namespace BenchmarkRounds
