#pragma once

// The x87 extended format in software, for platforms whose long double is
// another format: a 64-bit significand, rounded to nearest with ties to even
// after each operation. Only what the window needs is here.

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

uint128 multiply_64x64(std::uint64_t a, std::uint64_t b);

// The quotient of n by a non-zero divisor, and whether a remainder is left.
struct division {
    uint128 quotient;
    bool inexact;
};
division divide_128_by_32(uint128 n, std::uint32_t divisor);

// Rounds (value + a fraction, non-zero when sticky) x 2^exponent to 64 bits,
// to nearest with ties to even. The value's top set bit must be at bit 63 or
// above unless sticky is false.
extended round_and_pack(bool negative, std::int32_t exponent, uint128 value, bool sticky);

// Exact conversion of a finite float.
extended extended_from_float(float value);

extended multiply(extended a, extended b);
extended divide(extended a, std::int64_t divisor); // |divisor| < 2^32, not 0
// Exact multiplication by 2^power.
extended scale(extended a, std::int32_t power);
