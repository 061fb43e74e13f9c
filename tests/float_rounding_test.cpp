// The integer rounding of a decimal to a float, on the edges of the float
// range and, where the library has std::from_chars for floats, against it.
#include "float_rounding.h"
#include "seed.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace {

// A decimal such as "1.5e3" as the rounding takes it: the digits from the
// first nonzero one, and the power of ten in front of them.
bool round_text(const std::string& text, float& value)
{
    std::string digits;
    std::int64_t point = 0;
    bool after_point = false;
    std::size_t at = 0;
    for (; at < text.size() && text[at] != 'e'; ++at) {
        if (text[at] == '.') {
            after_point = true;
        } else if (digits.empty() && text[at] == '0') {
            point -= after_point;
        } else {
            digits += text[at];
            point += !after_point;
        }
    }
    const std::int64_t exponent = at < text.size() ? std::stoll(text.substr(at + 1)) : 0;
    if (digits.empty()) {
        value = 0;
        return true;
    }
    return float_rounding::to_float(digits.data(), static_cast<int>(digits.size()), point + exponent, value);
}

struct rounding_case {
    const char* text;
    std::uint32_t bits;
    bool fits;
};

const rounding_case rounding_cases[] = {
    {"1", 0x3F800000, true},
    {"0.3", 0x3E99999A, true},
    {"16777217", 0x4B800000, true},                   // halfway, to even: down
    {"16777219", 0x4B800002, true},                   // halfway, to even: up
    {"16777217.000000000000000000000001", 0x4B800001, true},
    // 2^25 + 3: a round bit and, in the 26th bit of the quotient, the bit
    // below it, which alone puts it above halfway: up.
    {"33554435", 0x4C000001, true},
    {"340282346638528859811704183484516925440", 0x7F7FFFFF, true}, // the largest float
    {"340282356779733661637539395458142568447", 0x7F7FFFFF, true}, // just below halfway to 2^128
    {"340282356779733661637539395458142568448", 0x7F7FFFFF, false}, // halfway: beyond the range
    {"1e39", 0x7F7FFFFF, false},
    {"1.1754943508222875e-38", 0x00800000, true},     // the smallest normal float
    {"1.401298464324817e-45", 0x00000001, true},      // the smallest subnormal
    {"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625e-46",
     0x00000000, true},                                // half of it, to even: 0
    {"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015626e-46",
     0x00000001, true},
    {"2.101947696487225606385594374934874196920392912814773657635602425834686624028790902229957282543182373046875e-45",
     0x00000002, true},                                // 1.5 subnormals, to even: 2
    {"1e-46", 0x00000000, true},
};

TEST(FloatRounding, Edges)
{
    for (const rounding_case& c : rounding_cases) {
        float value = -1;
        EXPECT_EQ(round_text(c.text, value), c.fits) << c.text;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), c.bits) << c.text;
    }
}

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
// Random digits of every length and magnitude, and decimals next to the
// midpoints between floats, against the library's own rounding.
TEST(FloatRounding, AgreesWithFromChars)
{
    const std::uint64_t run = seed();
    std::mt19937_64 random(run);
    for (int i = 0; i < 200000; ++i) {
        char text[200];
        if (i % 2 == 0) {
            const float low = std::fabs(std::bit_cast<float>(static_cast<std::uint32_t>(random()) & 0x7F7FFFFF));
            const double midpoint = (double{low} + std::nextafter(low, INFINITY)) / 2;
            std::snprintf(text, sizeof text, "%.*g", static_cast<int>(random() % 20 + 8), midpoint);
        } else {
            std::snprintf(text, sizeof text, "%.*ge%d", static_cast<int>(random() % 40 + 1),
                          static_cast<double>(random() % 1000000) / 7, static_cast<int>(random() % 90) - 50);
        }
        std::string plain(text);
        if (const auto e = plain.find("e"); e != std::string::npos && plain.find('e', e + 1) != std::string::npos)
            continue; // %g wrote an exponent of its own
        float expected = 0, value = 0;
        const auto read = std::from_chars(plain.data(), plain.data() + plain.size(), expected);
        const bool fits = round_text(plain, value);
        if (read.ec == std::errc::result_out_of_range)
            expected = plain.find("e-") == std::string::npos ? FLT_MAX : 0;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(expected)) << plain << " OKMIAR_SEED=" << run;
        ASSERT_EQ(fits, !(read.ec == std::errc::result_out_of_range && expected == FLT_MAX)) << plain << " OKMIAR_SEED=" << run;
    }
}
#endif

} // namespace
