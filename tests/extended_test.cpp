// The pieces of the software extended format, each on its edges.
#include "extended.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

// Found by argument lookup, so outside the unnamed namespace.
bool operator==(uint128 a, uint128 b) { return a.high == b.high && a.low == b.low; }
void PrintTo(uint128 v, std::ostream* os) { *os << std::hex << v.high << ":" << v.low; }

namespace {

using std::uint64_t;

constexpr uint64_t ones = ~uint64_t{0};
constexpr uint64_t top = uint64_t{1} << 63;


struct multiply_case {
    uint64_t a, b;
    uint128 product;
};

TEST(multiply_64x64, edges)
{
    const multiply_case cases[] = {
        {0, ones, {0, 0}},
        {1, ones, {0, ones}},
        {ones, ones, {ones - 1, 1}},
        {uint64_t{1} << 32, uint64_t{1} << 32, {1, 0}},
        {0xFFFFFFFF, 0xFFFFFFFF, {0, 0xFFFFFFFE00000001}},
        {top, 3, {1, top}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(multiply_64x64(c.a, c.b), c.product) << std::hex << c.a << " x " << c.b;
}

struct division_case {
    uint64_t high;
    std::uint32_t low;
    std::uint32_t divisor;
    uint128 quotient;
    bool inexact;
};

TEST(divide_96_by_32, edges)
{
    const division_case cases[] = {
        {ones, 0xFFFFFFFF, 1, {0xFFFFFFFF, ones}, false},
        {ones, 0xFFFFFFFF, 0xFFFFFFFF, {1, 0x0000000100000001}, false},
        {top, 0, 0x80000000, {1, 0}, false},
        {top, 1, 0x80000000, {1, 0}, true},
        {1000, 0, 1000, {0, uint64_t{1} << 32}, false},
        {0, 999, 1000, {0, 0}, true},
        {1, 0, 3, {0, 0x55555555}, true},
    };
    for (const auto& c : cases) {
        const division d = divide_96_by_32(c.high, c.low, c.divisor);
        EXPECT_EQ(d.quotient, c.quotient) << "divisor " << c.divisor;
        EXPECT_EQ(d.inexact, c.inexact) << "divisor " << c.divisor;
    }
}

#ifdef __SIZEOF_INT128__
TEST(multiply_and_divide, agree_with_the_compiler)
{
    using wide = unsigned __int128;
    std::mt19937_64 random(12345);
    for (int i = 0; i < 100000; ++i) {
        const uint64_t a = random() >> (random() % 64);
        const uint64_t b = random() >> (random() % 64);
        const wide p = wide{a} * b;
        ASSERT_EQ(multiply_64x64(a, b), (uint128{uint64_t(p >> 64), uint64_t(p)}));
        const auto low = static_cast<std::uint32_t>(b);
        const auto divisor = static_cast<std::uint32_t>((random() >> (random() % 64)) | 1);
        const division d = divide_96_by_32(a, low, divisor);
        const wide n = (wide{a} << 32) | low;
        ASSERT_EQ(d.quotient, (uint128{uint64_t((n / divisor) >> 64), uint64_t(n / divisor)}));
        ASSERT_EQ(d.inexact, n % divisor != 0);
    }
}
#endif

struct rounding_case {
    const char* name;
    uint128 value;
    bool sticky;
    uint64_t significand;
    std::int32_t exponent;
};

// The value has 65 significant bits, so exactly one bit is dropped unless
// noted: kept bits 64..1, the round bit 0.
TEST(round_and_pack, rounds_to_nearest_even)
{
    const rounding_case cases[] = {
        {"exact", {1, 0}, false, top, 1},
        {"exact_wide", {top, 0}, false, top, 64},
        {"below_half", {top, ones >> 1}, false, top, 64},
        {"exact_odd", {1, 0x2}, false, top | 1, 1},
        {"tie_stays_even", {1, 0x1}, false, top, 1},
        {"tie_to_odd_rounds_up", {1, 0x3}, false, top | 2, 1},
        {"sticky_breaks_tie", {1, 0x1}, true, top | 1, 1},
        {"above_half", {top, top | 1}, false, top | 1, 64},
        {"carry_to_next_power", {1, ones}, false, top, 2},
        {"carry_from_wide", {ones, top}, false, top, 65},
        {"small_exact", {0, 5}, false, 5 * (uint64_t{1} << 61), -61},
    };
    for (const auto& c : cases) {
        const extended e = round_and_pack(false, 0, c.value, c.sticky);
        EXPECT_EQ(e.significand, c.significand) << c.name;
        EXPECT_EQ(e.exponent, c.exponent) << c.name;
    }
}

TEST(extended_from_float, is_exact)
{
    const extended one = extended_from_float(1.0f);
    EXPECT_EQ(one.significand, top);
    EXPECT_EQ(one.exponent, -63);
    const extended tiny = extended_from_float(-1e-45f); // smallest subnormal
    EXPECT_TRUE(tiny.negative);
    EXPECT_EQ(tiny.significand, top);
    EXPECT_EQ(tiny.exponent, -149 - 63);
    EXPECT_EQ(extended_from_float(-0.0f).significand, 0u);
}

} // namespace
