#include "rwin.h"

#include "extended.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using std::int32_t;
using std::int64_t;
using std::uint64_t;

// Any count beyond 2^40 saturates the window; counts are clamped there so
// that they stay well-defined 64-bit integers.
constexpr int64_t count_limit = int64_t{1} << 40;

// Truncating the segment count toward zero and adding one when a fraction
// is left gives its ceiling, for a negative count too. The ceiling comes in
// as an integer n next to the count, plus whether the count lies above n. A
// count outside 32 bits is held just outside them, where it still saturates
// the window the same way. Written without branches: the parity of a count
// is as good as random.
int64_t even_count(int64_t nearby, bool above)
{
    int64_t count = nearby + above;
    count += count % 2 == 1; // only a positive odd count is raised
    const int64_t outside = int64_t{1} << 31;
    return std::clamp(count, -outside - 1, outside);
}

int32_t window_of(int32_t mss, int64_t count)
{
    const int64_t window = std::clamp<int64_t>(mss * count, std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(window);
}

extended segments_needed_software(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    const extended seconds = divide(extended_from_float(latency_ms), 1000);
    const extended with_margin = multiply(seconds, extended{false, -1, 3}); // x 1.5
    const extended bits_per_second = scale(extended_from_float(bandwidth_kbit), 10);
    const extended bits = multiply(with_margin, bits_per_second);
    const extended bytes = scale(bits, -3);
    return divide(bytes, mss);
}

int64_t count_from_segments(extended segments)
{
    if (segments.significand == 0)
        return 0;
    // The integer part and whether a fraction is left, read off the bits; a
    // significand at 2^0 or above is at least 2^63, far beyond the limit.
    int64_t whole = count_limit;
    bool fraction = false;
    if (segments.exponent < 0) {
        const int32_t shift = -segments.exponent;
        const uint64_t magnitude = shift >= 64 ? 0 : segments.significand >> shift;
        fraction = shift >= 64 || (segments.significand << (64 - shift)) != 0;
        whole = static_cast<int64_t>(std::min<uint64_t>(magnitude, count_limit));
    }
    if (segments.negative)
        return even_count(-whole, false);
    return even_count(whole, fraction);
}

// Infinities and NaNs as the x87 unit treats them: a NaN anywhere, or an
// infinity times zero, is not a number; any other infinity saturates.
int64_t count_from_special(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    if (std::isnan(bandwidth_kbit) || std::isnan(latency_ms) || bandwidth_kbit == 0 || latency_ms == 0)
        return 0;
    const bool negative = std::signbit(bandwidth_kbit) != std::signbit(latency_ms);
    return even_count((negative != (mss < 0)) ? -count_limit : count_limit, false);
}

} // namespace

#ifdef OKMIAR_HAVE_X87
namespace {

// The x87 unit rounds to the precision and in the direction that its control
// word says, and a C runtime may have left 53 bits there. The steps need 64
// bits, to nearest.
constexpr unsigned short x87_precision_and_rounding = 0x0F00;
constexpr unsigned short x87_extended_to_nearest = 0x0300;

unsigned short x87_control_word()
{
    unsigned short word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

long double segments_needed_x87(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    const long double seconds = latency_ms / 1000.0L;
    const long double with_margin = seconds * 1.5L;
    const long double bits_per_second = bandwidth_kbit * 1024.0L;
    const long double bits = with_margin * bits_per_second;
    const long double bytes = bits * 0.125L;
    return bytes / mss;
}

// Runs the steps under the wanted control word. The inputs and the result
// pass through the two loads of the control word, so that no step can be
// moved across them.
long double segments_needed_x87_under(unsigned short wanted, unsigned short saved,
                                      int32_t mss, float bandwidth_kbit, float latency_ms)
{
    __asm__ volatile("fldcw %2" : "+m"(bandwidth_kbit), "+m"(latency_ms) : "m"(wanted));
    long double segments = segments_needed_x87(mss, bandwidth_kbit, latency_ms);
    __asm__ volatile("fldcw %1" : "+m"(segments) : "m"(saved));
    return segments;
}

// fistp rounds as the control word says, but the value it gives is always
// one of the two integers around a non-integer, which is all the ceiling
// below needs; unlike a C++ cast it needs no change of the control word.
int64_t x87_neighbouring_integer(long double value)
{
    int64_t result;
    __asm__("fistpll %0" : "=m"(result) : "t"(value) : "st");
    return result;
}

int64_t count_from_segments(long double segments)
{
    if (std::isnan(segments))
        return 0;
    const long double limit = count_limit;
    segments = std::clamp(segments, -limit, limit);
    const int64_t nearby = x87_neighbouring_integer(segments);
    return even_count(nearby, segments > nearby);
}

int64_t segment_count_x87(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    const unsigned short saved = x87_control_word();
    const auto wanted = static_cast<unsigned short>((saved & ~x87_precision_and_rounding) | x87_extended_to_nearest);
    const long double segments = saved == wanted
        ? segments_needed_x87(mss, bandwidth_kbit, latency_ms)
        : segments_needed_x87_under(wanted, saved, mss, bandwidth_kbit, latency_ms);
    return count_from_segments(segments);
}

} // namespace

int32_t compute_rwin_x87(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    return mss == 0 ? 0 : window_of(mss, segment_count_x87(mss, bandwidth_kbit, latency_ms));
}
#endif

namespace {

int64_t segment_count_software(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    if (!std::isfinite(bandwidth_kbit) || !std::isfinite(latency_ms))
        return count_from_special(mss, bandwidth_kbit, latency_ms);
    return count_from_segments(segments_needed_software(mss, bandwidth_kbit, latency_ms));
}

} // namespace

int32_t compute_rwin_software(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    return mss == 0 ? 0 : window_of(mss, segment_count_software(mss, bandwidth_kbit, latency_ms));
}

int64_t compute_segment_count(int32_t mss, float bandwidth_kbit, float latency_ms)
{
#ifdef OKMIAR_HAVE_X87
    return segment_count_x87(mss, bandwidth_kbit, latency_ms);
#else
    return segment_count_software(mss, bandwidth_kbit, latency_ms);
#endif
}

int32_t compute_rwin(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    return mss == 0 ? 0 : window_of(mss, compute_segment_count(mss, bandwidth_kbit, latency_ms));
}
