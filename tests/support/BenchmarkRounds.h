#pragma once

#include <algorithm>

// How many rounds a benchmark times. Its figures come from a release build, which times every
// round; under the sanitizers the figures mean nothing and the run only has to show the work
// done, and done again, so two rounds do.
namespace BenchmarkRounds {
constexpr int of(int releaseRounds)
{
#if defined(__SANITIZE_ADDRESS__)
    return std::min(releaseRounds, 2);
#else
    return releaseRounds;
#endif
}
} // namespace BenchmarkRounds
