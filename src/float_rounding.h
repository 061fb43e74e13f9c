#pragma once

// A decimal rounded once, correctly, to a float, in plain integer
// arithmetic: for a standard library without std::from_chars for floats,
// whose strtof would bring a whole scanner of its own (and, on Windows,
// rounds some subnormals wrong). Whole numbers of up to 608 bits are
// enough: the digits stand for less than 10^122, and a power of ten that
// matters is at most 10^166.

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace float_rounding {

constexpr int limbs = 19;

// A whole number, 32 bits a limb, the lowest first.
struct big {
    std::uint32_t limb[limbs] = {};
};

inline void multiply_add(big& n, std::uint32_t factor, std::uint32_t addend)
{
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : n.limb) {
        carry += std::uint64_t{limb} * factor;
        limb = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
}

inline int bit_length(const big& n)
{
    for (int i = limbs; i-- > 0;)
        if (n.limb[i] != 0)
            return i * 32 + 32 - __builtin_clz(n.limb[i]);
    return 0;
}

inline big shifted_left(const big& n, int bits)
{
    big result;
    const int whole = bits / 32, part = bits % 32;
    for (int i = limbs; i-- > whole;) {
        std::uint64_t value = std::uint64_t{n.limb[i - whole]} << part;
        if (part != 0 && i - whole > 0)
            value |= n.limb[i - whole - 1] >> (32 - part);
        result.limb[i] = static_cast<std::uint32_t>(value);
    }
    return result;
}

// Subtracts d from n where d is at most n; returns whether it was.
inline bool subtract_if_not_above(big& n, const big& d)
{
    for (int i = limbs; i-- > 0;) {
        if (n.limb[i] != d.limb[i]) {
            if (n.limb[i] < d.limb[i])
                return false;
            break;
        }
    }
    std::uint64_t borrow = 0;
    for (int i = 0; i < limbs; ++i) {
        const std::uint64_t difference = std::uint64_t{n.limb[i]} - d.limb[i] - borrow;
        n.limb[i] = static_cast<std::uint32_t>(difference);
        borrow = difference >> 63;
    }
    return true;
}

inline bool is_zero(const big& n)
{
    for (const std::uint32_t limb : n.limb)
        if (limb != 0)
            return false;
    return true;
}

// Where the power of ten alone decides 0.DIGITS x 10^exponent: at least
// 10^39 is beyond the float range (the largest float, and fits false);
// below 10^-46 is less than half the smallest subnormal (0). Returns
// whether it decided.
inline bool decided_by_exponent(std::int64_t exponent, float& value, bool& fits)
{
    if (exponent > 39) {
        value = FLT_MAX;
        fits = false;
        return true;
    }
    if (exponent < -45) {
        value = 0;
        fits = true;
        return true;
    }
    return false;
}

// 0.DIGITS x 10^exponent, count digits of '0' to '9' at most 121 (the
// first nonzero), to the nearest float, ties to even. Beyond the float
// range it gives the largest float and false.
inline bool to_float(const char* digits, int count, std::int64_t exponent, float& value)
{
    if (bool fits = true; decided_by_exponent(exponent, value, fits))
        return fits;
    // The value is numerator / denominator, both whole.
    big numerator, denominator;
    denominator.limb[0] = 1;
    for (int i = 0; i < count; ++i)
        multiply_add(numerator, 10, static_cast<std::uint32_t>(digits[i] - '0'));
    for (std::int64_t power = exponent - count; power > 0; --power)
        multiply_add(numerator, 10, 0);
    for (std::int64_t power = exponent - count; power < 0; ++power)
        multiply_add(denominator, 10, 0);

    // q = floor(value x 2^shift) gets 25 or 26 bits: the 24 of the
    // significand, a round bit and perhaps one more. Below the normal
    // range the shift stops at 150, where the last bit kept is 2^-149.
    int shift = 25 - (bit_length(numerator) - bit_length(denominator));
    if (shift > 150)
        shift = 150;
    if (shift >= 0)
        numerator = shifted_left(numerator, shift);
    else
        denominator = shifted_left(denominator, -shift);
    std::uint32_t q = 0;
    for (int bit = 26; bit-- > 0;)
        if (subtract_if_not_above(numerator, shifted_left(denominator, bit)))
            q |= std::uint32_t{1} << bit;
    bool sticky = !is_zero(numerator);
    if (q >= std::uint32_t{1} << 25) {
        sticky |= (q & 1) != 0;
        q >>= 1;
        --shift;
    }
    // q now has at most 25 bits: the significand and the round bit.
    std::uint32_t significand = q >> 1;
    if ((q & 1) != 0 && (sticky || (significand & 1) != 0))
        ++significand;
    value = std::ldexp(static_cast<float>(significand), 1 - shift);
    if (value > FLT_MAX) {
        value = FLT_MAX;
        return false;
    }
    return true;
}

} // namespace float_rounding
