#include "rwin.h"

#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64
                  && std::numeric_limits<long double>::max_exponent == 16384,
              "okmiar needs the x87 80-bit long double (64-bit significand)");

namespace {

using std::int32_t;
using std::int64_t;

// The steps run in this order, each rounded to the extended format; the
// order decides the result whenever the exact quotient is a whole number.
long double segments_needed(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    const long double seconds = latency_ms / 1000.0L;
    const long double with_margin = seconds * 1.5L;
    const long double bits_per_second = bandwidth_kbit * 1024.0L;
    const long double bits = with_margin * bits_per_second;
    const long double bytes = bits * 0.125L;
    return bytes / mss;
}

int32_t saturate(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// whole is the segment count truncated toward zero; above says that the
// count had a fraction to round up. A count outside 32 bits is held just
// outside them, where it still saturates the product the same way.
int32_t window_from_count(int32_t mss, int64_t whole, bool above)
{
    int64_t count = whole + (above ? 1 : 0);
    if (count % 2 == 1)
        ++count;
    const int64_t outside = int64_t{1} << 31;
    if (count > outside)
        count = outside;
    if (count < -outside - 1)
        count = -outside - 1;
    return saturate(mss * count);
}

int32_t window_from_segments(int32_t mss, long double segments)
{
    if (segments != segments)
        return 0;
    // Any count beyond 2^40 saturates; clamping first keeps the conversion
    // to an integer defined.
    const long double limit = 0x1p40L;
    if (segments > limit)
        segments = limit;
    if (segments < -limit)
        segments = -limit;
    const auto whole = static_cast<int64_t>(segments);
    return window_from_count(mss, whole, segments > whole);
}

} // namespace

int32_t compute_rwin(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    if (mss == 0)
        return 0;
    return window_from_segments(mss, segments_needed(mss, bandwidth_kbit, latency_ms));
}
