// What the page's module makes of a field's text, and the figures it derives
// from the values, against values worked out by hand.
#include "web.h"
#include "web_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using v = field_verdict;

struct float_case {
    const char* typed;
    bandwidth_unit unit;
    bool commas_group;
    field_verdict verdict;
    const char* text; // the console's text, or the number without grouping
};

constexpr auto kbit = bandwidth_unit::kbit;
constexpr auto mbit = bandwidth_unit::mbit;
constexpr auto gbit = bandwidth_unit::gbit;

const float_case float_cases[] = {
    {"1000", kbit, false, v::number, "1000"},
    {" \t1000\r\n", kbit, false, v::number, "1000"},
    {"1e3", kbit, false, v::number, "1e3"},
    {"1460E3", kbit, false, v::number, "1460E3"},
    // A decimal comma is the point, after white space or a sign too.
    {"2,5", kbit, false, v::number, "2.5"},
    {" ,5", kbit, false, v::number, ".5"},
    {"-,5", kbit, false, v::not_positive, "-.5"},
    {"1,000", kbit, false, v::number, "1.000"},
    {"2,5", kbit, true, v::number, "2.5"},
    // Where commas group thousands, a comma before three digits groups.
    {"1,000", kbit, true, v::spaces, "1000"},
    {"1,000,000.5", kbit, true, v::spaces, "1000000.5"},
    {"2,5,5", kbit, false, v::not_a_number, ""},
    // Grouping and invisible characters.
    {"1 000", kbit, false, v::spaces, "1000"},
    {"1\u00A0000", kbit, false, v::spaces, "1000"},
    {"1\u202F000\u202F000", kbit, false, v::spaces, "1000000"},
    {"1 000,5", kbit, false, v::spaces, "1000,5"},
    {"1000\u00A0", kbit, false, v::spaces, "1000"},
    {"\u200B1000", kbit, false, v::spaces, "1000"},
    {"10\uFEFF00", kbit, false, v::spaces, "1000"},
    {"1460 1000", kbit, false, v::not_a_number, ""},
    {"1 0000", kbit, false, v::not_a_number, ""},
    // Not numbers.
    {"", kbit, false, v::empty, ""},
    {" \n", kbit, false, v::empty, ""},
    {"abc", kbit, false, v::not_a_number, ""},
    {"inf", kbit, false, v::not_a_number, ""},
    {"nan", kbit, false, v::not_a_number, ""},
    {"0x10", kbit, false, v::not_a_number, ""},
    {"1e", kbit, false, v::not_a_number, ""},
    {".", kbit, false, v::not_a_number, ""},
    {"1000 kbit", kbit, false, v::not_a_number, ""},
    // Range.
    {"3.4028235e38", kbit, false, v::number, "3.4028235e38"},
    {"3.5e38", kbit, false, v::too_large, "3.5e38"},
    {"1e-50", kbit, false, v::too_small, "1e-50"},
    {"1e-45", kbit, false, v::number, "1e-45"},
    {"0", kbit, false, v::not_positive, "0"},
    {"0e5", kbit, false, v::not_positive, "0e5"},
    {"-0", kbit, false, v::not_positive, "-0"},
    {"-1e-50", kbit, false, v::not_positive, "-1e-50"},
    {"-1e39", kbit, false, v::not_positive, "-1e39"},
    // Link speeds as sold, in the console's kbit/s: x 10^6 / 1024.
    {"1000", mbit, false, v::number, "976562.5"},
    {"1", gbit, false, v::number, "976562.5"},
    {"1", mbit, false, v::number, "976.5625"},
    {"0,001", mbit, false, v::number, "0.9765625"},
    {"100", mbit, false, v::number, "97656.25"},
    {"1.024", mbit, false, v::number, "1000"},
    {"1024", gbit, false, v::number, "1000000000"},
    {"+00012.50", mbit, false, v::number, "12207.03125"},
    {"-5", mbit, false, v::not_positive, "-4882.8125"},
    {"0", gbit, false, v::not_positive, "0"},
    {"1e30", gbit, false, v::number, "9.765625e35"},
    {"1e38", gbit, false, v::too_large, "9.765625e43"},
    {"1e-40", mbit, false, v::number, "9.765625e-38"},
    {"1e-50", mbit, false, v::too_small, "9.765625e-48"},
    {"1e-20", mbit, false, v::number, "0.000000000000000009765625"},
    {"1 000", mbit, false, v::spaces, "1000"},
};

TEST(FloatField, VerdictAndConsoleText)
{
    for (const float_case& c : float_cases) {
        const field_reading got = read_float_field(c.typed, c.unit, c.commas_group);
        EXPECT_EQ(got.verdict, c.verdict) << '"' << c.typed << "\" unit " << static_cast<int>(c.unit);
        EXPECT_EQ(got.text, c.text) << '"' << c.typed << "\" unit " << static_cast<int>(c.unit);
    }
}

TEST(FloatField, LongTextsKeepTheirDigits)
{
    // A latency of 0.000...01 with 9990 zeros is above 0 but too small.
    EXPECT_EQ(read_float_field("0." + std::string(9990, '0') + "1", kbit, false).verdict, v::too_small);
    const std::string many = "1" + std::string(3000, '0');
    const field_reading got = read_float_field(many, mbit, false);
    EXPECT_EQ(got.verdict, v::too_large);
    EXPECT_EQ(got.text, "9.765625e3002");
}

struct mss_case {
    const char* typed;
    field_verdict verdict;
    const char* text;
};

const mss_case mss_cases[] = {
    {"1460", v::number, ""},
    {" \t\n\v\f\r1460\r\n", v::number, ""},
    {"+1460", v::number, ""},
    {"2147483647", v::number, ""},
    {"", v::empty, ""},
    {"abc", v::not_a_number, ""},
    {"0x5DC", v::not_a_number, ""},
    {"1460abc", v::not_a_number, ""},
    {"+", v::not_a_number, ""},
    {"1460 1000", v::not_a_number, ""},
    {"1460.5", v::not_whole, ""},
    {"1460,5", v::not_whole, ""},
    {"1460.", v::not_whole, ""},
    {"1e3", v::exponent, "1000"},
    {"1460E3", v::exponent, "1460000"},
    {"1.46e3", v::exponent, "1460"},
    {"1460e0", v::exponent, "1460"},
    {"1.5e0", v::exponent, ""},
    {"1e20", v::exponent, ""},
    {"1 460", v::spaces, "1460"},
    {"\u00A01460", v::spaces, "1460"},
    {"1460\u00A0", v::spaces, "1460"},
    {"\u200B1460", v::spaces, "1460"},
    {"2147483648", v::too_large, ""},
    {"99999999999999999999", v::too_large, ""},
    {"0", v::not_positive, ""},
    {"-1460", v::not_positive, ""},
    {"-99999999999", v::not_positive, ""},
};

TEST(MssField, VerdictAndPlainNumber)
{
    for (const mss_case& c : mss_cases) {
        const field_reading got = read_mss_field(c.typed);
        EXPECT_EQ(got.verdict, c.verdict) << '"' << c.typed << '"';
        EXPECT_EQ(got.text, c.text) << '"' << c.typed << '"';
    }
}

struct count_case {
    std::int32_t mss;
    float bandwidth_kbit, latency_ms;
    double count;
};

const count_case count_cases[] = {
    {1460, 1000, 100, 14},
    {1200, 1000, 100, 16},
    {1280, 1000, 100, 16},
    {1200, 1000, 75, 14},
    {1500, 2048, 40, 12},
    {-1460, 1000, 100, -13},
    // The window saturates; the count does not.
    {2147483647, 1000, 100, 2},
    {1460, 1e30f, 1e30f, 2147483648.0},
};

TEST(SegmentCount, AsTheStepsGiveIt)
{
    for (const count_case& c : count_cases)
        EXPECT_EQ(module_segment_count(c.mss, c.bandwidth_kbit, c.latency_ms), c.count)
            << c.mss << ", " << c.bandwidth_kbit << ", " << c.latency_ms;
}

TEST(BdpBytes, KilobitsOf1024Bits)
{
    EXPECT_EQ(bdp_bytes(1000, 100), 12800);
    EXPECT_EQ(bdp_bytes(976562.5f, 100), 12500000);
}

} // namespace
