#include "extended.h"

#include <bit>

using std::int32_t;
using std::int64_t;
using std::uint32_t;
using std::uint64_t;

// Finite floats and a 32-bit divisor keep every step of the window between
// 2^-340 and 2^270, far inside the extended exponent range, so no result
// here can overflow or become subnormal and none of the code handles it.

uint128 multiply_64x64(uint64_t a, uint64_t b)
{
    const uint64_t mask = 0xFFFFFFFF;
    const uint64_t low_low = (a & mask) * (b & mask);
    const uint64_t high_low = (a >> 32) * (b & mask);
    const uint64_t low_high = (a & mask) * (b >> 32);
    const uint64_t high_high = (a >> 32) * (b >> 32);
    const uint64_t middle = (low_low >> 32) + (high_low & mask) + (low_high & mask);
    return {high_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32),
            (middle << 32) | (low_low & mask)};
}

division divide_128_by_32(uint128 n, uint32_t divisor)
{
    // Schoolbook division in 32-bit digits; each partial dividend is below
    // divisor x 2^32 and so fits 64 bits.
    const uint64_t digits[4] = {n.high >> 32, n.high & 0xFFFFFFFF, n.low >> 32, n.low & 0xFFFFFFFF};
    uint64_t quotient[4];
    uint64_t remainder = 0;
    for (int i = 0; i < 4; ++i) {
        const uint64_t partial = (remainder << 32) | digits[i];
        quotient[i] = partial / divisor;
        remainder = partial % divisor;
    }
    return {{(quotient[0] << 32) | quotient[1], (quotient[2] << 32) | quotient[3]}, remainder != 0};
}

extended round_and_pack(bool negative, int32_t exponent, uint128 value, bool sticky)
{
    if (value.high == 0 && value.low == 0)
        return {negative, 0, 0};
    if (value.high == 0) {
        // Exact by contract: shift up until the top bit is bit 63.
        const int shift = std::countl_zero(value.low);
        return {negative, exponent - shift, value.low << shift};
    }
    const int shift = 64 - std::countl_zero(value.high); // bits to drop, 1..64
    const uint64_t kept = shift == 64 ? value.high : (value.high << (64 - shift)) | (value.low >> shift);
    const uint64_t dropped = shift == 64 ? value.low : value.low << (64 - shift);
    const bool round_bit = (dropped >> 63) != 0;
    sticky = sticky || (dropped << 1) != 0;
    exponent += shift;
    uint64_t significand = kept;
    if (round_bit && (sticky || (kept & 1) != 0)) {
        ++significand;
        if (significand == 0) { // carried into the next power of two
            significand = uint64_t{1} << 63;
            ++exponent;
        }
    }
    return {negative, exponent, significand};
}

extended extended_from_float(float value)
{
    const auto bits = std::bit_cast<uint32_t>(value);
    const bool negative = (bits >> 31) != 0;
    const int32_t biased = static_cast<int32_t>((bits >> 23) & 0xFF);
    const uint64_t fraction = bits & 0x7FFFFF;
    if (biased == 0) // zero or subnormal
        return round_and_pack(negative, -149, {0, fraction}, false);
    return round_and_pack(negative, biased - 150, {0, fraction | 0x800000}, false);
}

extended multiply(extended a, extended b)
{
    return round_and_pack(a.negative != b.negative, a.exponent + b.exponent,
                          multiply_64x64(a.significand, b.significand), false);
}

extended divide(extended a, int64_t divisor)
{
    const bool negative = a.negative != (divisor < 0);
    const auto magnitude = static_cast<uint32_t>(divisor < 0 ? -divisor : divisor);
    // The significand times 2^64 leaves at least 96 quotient bits: enough for
    // 64 of them, a round bit and a sticky bit.
    const division q = divide_128_by_32({a.significand, 0}, magnitude);
    return round_and_pack(negative, a.exponent - 64, q.quotient, q.inexact);
}

extended scale(extended a, int32_t power)
{
    a.exponent += power;
    return a;
}
