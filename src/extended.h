#pragma once

// The x87 extended format in software, for platforms whose long double is
// another format: a 64-bit significand, rounded to nearest with ties to even
// after each operation. Only what the window needs is here, in the header so
// that the division by the constant 1000 becomes a multiplication.
//
// Finite floats and a 32-bit divisor keep every step of the window between
// 2^-340 and 2^270, far inside the extended exponent range, so no result
// here can overflow or become subnormal and none of the code handles it.

#include <bit>
#include <cstdint>

// An unsigned 128-bit integer.
struct uint128 {
    std::uint64_t high;
    std::uint64_t low;
};

// significand x 2^exponent; the significand has its top bit set, or is 0
// for zero.
struct extended {
    bool negative;
    std::int32_t exponent;
    std::uint64_t significand;
};

inline uint128 multiply_64x64(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t mask = 0xFFFFFFFF;
    const std::uint64_t low_low = (a & mask) * (b & mask);
    const std::uint64_t high_low = (a >> 32) * (b & mask);
    const std::uint64_t low_high = (a & mask) * (b >> 32);
    const std::uint64_t high_high = (a >> 32) * (b >> 32);
    const std::uint64_t middle = (low_low >> 32) + (high_low & mask) + (low_high & mask);
    return {high_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32),
            (middle << 32) | (low_low & mask)};
}

// The quotient of high x 2^32 + low by a non-zero divisor, and whether a
// remainder is left.
struct division {
    uint128 quotient;
    bool inexact;
};

inline division divide_96_by_32(std::uint64_t high, std::uint32_t low, std::uint32_t divisor)
{
    // Two steps of schoolbook division: the remainder of the first is below
    // the divisor, so the second partial dividend fits 64 bits.
    const std::uint64_t upper = high / divisor;
    const std::uint64_t partial = ((high % divisor) << 32) | low;
    const std::uint64_t lower = partial / divisor;
    return {{upper >> 32, (upper << 32) | lower}, partial % divisor != 0};
}

// Rounds (value + a fraction, non-zero when sticky) x 2^exponent to 64 bits,
// to nearest with ties to even. The value's top set bit must be at bit 63 or
// above unless sticky is false.
inline extended round_and_pack(bool negative, std::int32_t exponent, uint128 value, bool sticky)
{
    if (value.high == 0) {
        if (value.low == 0)
            return {negative, 0, 0};
        // Exact by contract: shift up until the top bit is bit 63.
        const int shift = std::countl_zero(value.low);
        return {negative, exponent - shift, value.low << shift};
    }
    const int shift = 64 - std::countl_zero(value.high); // bits to drop, 1..64
    const std::uint64_t kept = shift == 64 ? value.high : (value.high << (64 - shift)) | (value.low >> shift);
    const std::uint64_t dropped = shift == 64 ? value.low : value.low << (64 - shift);
    const bool round_bit = (dropped >> 63) != 0;
    sticky = sticky || (dropped << 1) != 0;
    exponent += shift;
    std::uint64_t significand = kept;
    if (round_bit && (sticky || (kept & 1) != 0)) {
        ++significand;
        if (significand == 0) { // carried into the next power of two
            significand = std::uint64_t{1} << 63;
            ++exponent;
        }
    }
    return {negative, exponent, significand};
}

// Exact conversion of a finite float.
inline extended extended_from_float(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const bool negative = (bits >> 31) != 0;
    const auto biased = static_cast<std::int32_t>((bits >> 23) & 0xFF);
    const std::uint64_t fraction = bits & 0x7FFFFF;
    if (biased == 0) // zero or subnormal
        return round_and_pack(negative, -149, {0, fraction}, false);
    return round_and_pack(negative, biased - 150, {0, fraction | 0x800000}, false);
}

inline extended multiply(extended a, extended b)
{
    return round_and_pack(a.negative != b.negative, a.exponent + b.exponent,
                          multiply_64x64(a.significand, b.significand), false);
}

// 0 < |divisor| <= 2^31.
inline extended divide(extended a, std::int64_t divisor)
{
    const bool negative = a.negative != (divisor < 0);
    const auto magnitude = static_cast<std::uint32_t>(divisor < 0 ? -divisor : divisor);
    // The significand (2^63 or more) times 2^32, over at most 2^31, leaves
    // at least 65 quotient bits: 64 of them and the round bit. The remainder
    // gives the sticky bit.
    const division q = divide_96_by_32(a.significand, 0, magnitude);
    return round_and_pack(negative, a.exponent - 32, q.quotient, q.inexact);
}

// Exact multiplication by 2^power.
inline extended scale(extended a, std::int32_t power)
{
    a.exponent += power;
    return a;
}
