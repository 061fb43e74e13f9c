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
    grouping digits;
    field_verdict verdict;
    const char* text; // the console's text, or the number without grouping
};

constexpr auto kbit = bandwidth_unit::kbit;
constexpr auto mbit = bandwidth_unit::mbit;
constexpr auto gbit = bandwidth_unit::gbit;
constexpr auto en = grouping::commas;
constexpr auto pl = grouping::spaces;

const float_case float_cases[] = {
    {"1000", kbit, pl, v::number, "1000"},
    {" \t1000\r\n", kbit, pl, v::number, "1000"},
    {" 100", kbit, pl, v::number, "100"},
    {"1e3", kbit, pl, v::number, "1e3"},
    {"1460E3", kbit, pl, v::number, "1460E3"},
    // A decimal comma is the point, after white space or a sign too.
    {"2,5", kbit, pl, v::number, "2.5"},
    {" ,5", kbit, pl, v::number, ".5"},
    {"-,5", kbit, pl, v::not_positive, "-.5"},
    {"1,000", kbit, pl, v::number, "1.000"},
    {"2,5", kbit, en, v::number, "2.5"},
    {"1,0000", kbit, en, v::number, "1.0000"},
    {"1,00", kbit, en, v::number, "1.00"},
    {"2,5,5", kbit, pl, v::not_a_number, ""},
    // The page language's grouping: commas in English, spaces in Polish.
    {"1,000", kbit, en, v::number, "1000"},
    {"1,000,000.5", kbit, en, v::number, "1000000.5"},
    {"-12,345", kbit, en, v::not_positive, "-12345"},
    {"1 000", kbit, pl, v::number, "1000"},
    {"1\u00A0000", kbit, pl, v::number, "1000"},
    {"1\u202F000\u202F000", kbit, pl, v::number, "1000000"},
    {"1 000,5", kbit, pl, v::number, "1000.5"},
    {"+999 999e3", kbit, pl, v::number, "+999999e3"},
    {"1 000", mbit, pl, v::number, "976562.5"},
    // Grouping of the other language, grouping gone wrong, and a comma
    // that groups and then is the point.
    {"1 000", kbit, en, v::spaces, "1000"},
    {"1\u00A0000", kbit, en, v::spaces, "1000"},
    {"1 000,5", kbit, en, v::spaces, "1000,5"},
    {"1,000,5", kbit, en, v::spaces, "1000,5"},
    {"1234,567", kbit, en, v::spaces, "1234567"},
    {"0,500", kbit, en, v::spaces, "0500"},
    {"1 000", mbit, en, v::spaces, "1000"},
    {"1 0000", kbit, pl, v::not_a_number, ""},
    {"1460 1000", kbit, pl, v::not_a_number, ""},
    {"- 100", kbit, en, v::not_a_number, ""},
    {"- 100", kbit, pl, v::not_a_number, ""},
    // Invisible characters and the other spaces, in either language.
    {"1\u2009000", kbit, pl, v::spaces, "1000"},
    {"1\u2007000", kbit, pl, v::spaces, "1000"},
    {"10\u206000", kbit, pl, v::spaces, "1000"},
    {"10\u00AD00", kbit, en, v::spaces, "1000"},
    {"1000\u00A0", kbit, pl, v::spaces, "1000"},
    {"\u200B1000", kbit, pl, v::spaces, "1000"},
    {"10\uFEFF00", kbit, pl, v::spaces, "1000"},
    // They are all that is wrong only with a number that would be taken.
    {"-1\u2009000", kbit, pl, v::not_positive, ""},
    {"\u2060 \t1,234,5678", mbit, en, v::spaces, "1234,5678"},
    {"\u00A0", kbit, pl, v::not_a_number, ""},
    {"1e-50\u200B", kbit, pl, v::too_small, ""},
    {"1e38\u200B", gbit, pl, v::too_large, ""},
    // Not numbers.
    {"", kbit, pl, v::empty, ""},
    {" \n", kbit, pl, v::empty, ""},
    {"abc", kbit, pl, v::not_a_number, ""},
    {"inf", kbit, pl, v::not_a_number, ""},
    {"nan", kbit, pl, v::not_a_number, ""},
    {"0x10", kbit, pl, v::not_a_number, ""},
    {"1e", kbit, pl, v::not_a_number, ""},
    {".", kbit, pl, v::not_a_number, ""},
    {"1000 kbit", kbit, pl, v::not_a_number, ""}, // a unit is unit_field's
    // Range.
    {"3.4028235e38", kbit, pl, v::number, "3.4028235e38"},
    {"3.5e38", kbit, pl, v::too_large, "3.5e38"},
    {"1e-50", kbit, pl, v::too_small, "1e-50"},
    {"1e-45", kbit, pl, v::number, "1e-45"},
    {"0", kbit, pl, v::not_positive, "0"},
    {"0e5", kbit, pl, v::not_positive, "0e5"},
    {"-0", kbit, pl, v::not_positive, "-0"},
    {"-1e-50", kbit, pl, v::not_positive, "-1e-50"},
    {"-1e39", kbit, pl, v::not_positive, "-1e39"},
    // Link speeds as sold, in the console's kbit/s: x 10^6 / 1024.
    {"1000", mbit, pl, v::number, "976562.5"},
    {"1", gbit, pl, v::number, "976562.5"},
    {"1", mbit, pl, v::number, "976.5625"},
    {"0,001", mbit, pl, v::number, "0.9765625"},
    {"100", mbit, pl, v::number, "97656.25"},
    {"1.024", mbit, pl, v::number, "1000"},
    {"1024", gbit, pl, v::number, "1000000000"},
    {"+00012.50", mbit, pl, v::number, "12207.03125"},
    {"-5", mbit, pl, v::not_positive, "-4882.8125"},
    {"0", gbit, pl, v::not_positive, "0"},
    {"1e30", gbit, pl, v::number, "9.765625e35"},
    {"1e38", gbit, pl, v::too_large, "9.765625e43"},
    {"1e-40", mbit, pl, v::number, "9.765625e-38"},
    {"1e-50", mbit, pl, v::too_small, "9.765625e-48"},
    {"1e-20", mbit, pl, v::number, "0.000000000000000009765625"},
    // Written plainly up to 24 zeros, on either side of the point.
    {"1e-24", mbit, pl, v::number, "0.0000000000000000000009765625"},
    {"1e25", mbit, pl, v::number, "9765625000000000000000000000"},
    // Each rule on both sides of its edge: the reads' white space and the
    // characters beside it, a group of two, three and four digits, a first
    // group of three and four digits or starting with 0, an exponent's E
    // ending the mantissa, the smallest nonzero digit 9e-50 and the halfway
    // point to the smallest float.
    {"\v1000\f", kbit, pl, v::number, "1000"},
    {"\b1000", kbit, pl, v::not_a_number, ""},
    {"1000\x0e", kbit, pl, v::not_a_number, ""},
    {"1 00", kbit, pl, v::not_a_number, ""},
    {"1\u00A000", kbit, pl, v::not_a_number, ""},
    {"999 999", kbit, pl, v::number, "999999"},
    {"999,999", kbit, en, v::number, "999999"},
    {"1000 000", kbit, pl, v::spaces, "1000000"},
    {"0 500", kbit, pl, v::spaces, "0500"},
    {"0E5", kbit, pl, v::not_positive, "0E5"},
    {"9e-50", kbit, pl, v::too_small, "9e-50"},
    {"7e-46", kbit, pl, v::too_small, "7e-46"},
    {"7.1e-46", kbit, pl, v::number, "7.1e-46"},
    // The console's text on both sides of each way of writing it: 24 and 25
    // zeros of padding before the point and after it, one digit before the
    // point and none, a whole number, and an exponent below, at and above
    // its cap of 10^12, which says only "huge" or "tiny".
    {"1e28", mbit, pl, v::number, "9765625000000000000000000000000"},
    {"1e29", mbit, pl, v::number, "9.765625e31"},
    {"1e-27", mbit, pl, v::number, "0.0000000000000000000000009765625"},
    {"1e-28", mbit, pl, v::number, "9.765625e-26"},
    {"0.01", mbit, pl, v::number, "9.765625"},
    {"0.001024", mbit, pl, v::number, "1"},
    {"1e999999999999", mbit, pl, v::too_large, "9.765625e1000000000001"},
    {"1e1000000000000", mbit, pl, v::too_large, "9.765625e1000000000002"},
    {"1e1000000000001", mbit, pl, v::too_large, "9.765625e1000000000002"},
    {"1e-1000000000000", mbit, pl, v::too_small, "9.765625e-999999999998"},
    {"1e-1000000000001", mbit, pl, v::too_small, "9.765625e-999999999998"},
};

TEST(FloatField, VerdictAndConsoleText)
{
    for (const float_case& c : float_cases) {
        const field_reading got = read_float_field(c.typed, c.unit, c.digits);
        const auto name = [&] {
            return '"' + std::string(c.typed) + "\" unit " + std::to_string(static_cast<int>(c.unit)) +
                   (c.digits == en ? " en" : " pl");
        };
        EXPECT_EQ(got.verdict, c.verdict) << name();
        EXPECT_EQ(got.text, c.text) << name();
    }
}

TEST(FloatField, LongTextsKeepTheirDigits)
{
    // A latency of 0.000...01 with 9990 zeros is above 0 but too small.
    EXPECT_EQ(read_float_field("0." + std::string(9990, '0') + "1", kbit, pl).verdict, v::too_small);
    const std::string many = "1" + std::string(3000, '0');
    const field_reading got = read_float_field(many, mbit, pl);
    EXPECT_EQ(got.verdict, v::too_large);
    EXPECT_EQ(got.text, "9.765625e3002");
}

// A unit typed after the number: field kind, text, the unit's list (or
// kbit where no unit is chosen), language, then the typed unit's index, the
// verdict and the console's text (or the unit as typed, where refused).
struct unit_case {
    field_kind kind;
    const char* typed;
    bandwidth_unit unit;
    grouping digits;
    std::int32_t typed_unit;
    field_verdict verdict;
    const char* text;
};

constexpr auto bandwidth = field_kind::bandwidth;
constexpr auto latency = field_kind::latency;
constexpr auto loss = field_kind::loss;
constexpr auto file = field_kind::file;
constexpr std::int32_t none = -1;
constexpr std::int32_t refused = -2;
constexpr std::int32_t bytes = -3;

const unit_case unit_cases[] = {
    // The unit typed wins over the list's, and converts exactly.
    {bandwidth, "100 Mbit/s", kbit, en, 1, v::number, "97656.25"},
    {bandwidth, "100M", kbit, en, 1, v::number, "97656.25"},
    {bandwidth, "100m", gbit, en, 1, v::number, "97656.25"},
    {bandwidth, "2.5 Gbit/s", kbit, en, 2, v::number, "2441406.25"},
    {bandwidth, "2,5 Gbit/s", mbit, pl, 2, v::number, "2441406.25"},
    {bandwidth, "2.5G", kbit, en, 2, v::number, "2441406.25"},
    {bandwidth, "800 kbit/s", gbit, en, 0, v::number, "800"},
    {bandwidth, "800 k", mbit, pl, 0, v::number, "800"},
    {bandwidth, "800 kbps", mbit, pl, 0, v::number, "800"},
    {bandwidth, "800 Kb/s", mbit, pl, 0, v::number, "800"},
    {bandwidth, "1 Mbps", kbit, en, 1, v::number, "976.5625"},
    {bandwidth, "1 MBit/s", kbit, en, 1, v::number, "976.5625"},
    {bandwidth, "1 Mbits/s", kbit, en, 1, v::number, "976.5625"},
    {bandwidth, "1 Gb", kbit, en, 2, v::number, "976562.5"},
    {bandwidth, "1024 bit/s", mbit, en, 3, v::number, "1"},
    {bandwidth, "1 bps", mbit, en, 3, v::number, "0.0009765625"},
    {bandwidth, "1 b/s", mbit, en, 3, v::number, "0.0009765625"},
    {bandwidth, " 100\u00A0Mbit/s\u00A0", kbit, pl, 1, v::number, "97656.25"},
    {bandwidth, "1 000 Mbit/s", kbit, pl, 1, v::number, "976562.5"},
    {bandwidth, "1,000 Mbit/s", kbit, en, 1, v::number, "976562.5"},
    {bandwidth, "1e3Mbit/s", kbit, en, 1, v::number, "976562.5"},
    // No unit: the list's, as float_field reads it.
    {bandwidth, "100", mbit, en, none, v::number, "97656.25"},
    {bandwidth, "1 000", kbit, en, none, v::spaces, "1000"},
    // Bytes are refused, not multiplied; a unit that is none is named.
    {bandwidth, "100 MB/s", kbit, en, bytes, v::byte_rate, "MB/s"},
    {bandwidth, "100 MBps", kbit, en, bytes, v::byte_rate, "MBps"},
    {bandwidth, "1 GB", kbit, en, bytes, v::byte_rate, "GB"},
    {bandwidth, "1 B/s", kbit, en, bytes, v::byte_rate, "B/s"},
    {bandwidth, "100 Tbit/s", kbit, en, refused, v::unknown_unit, "Tbit/s"},
    {bandwidth, "100 ms", kbit, en, refused, v::unknown_unit, "ms"},
    {bandwidth, "100 Mbit/sec", kbit, en, refused, v::unknown_unit, "Mbit/sec"},
    {bandwidth, "100 %", kbit, en, refused, v::unknown_unit, "%"},
    {bandwidth, "100 e", kbit, en, refused, v::unknown_unit, "e"},
    // The number's verdict first where it is none, then the unit's, then
    // the number's again.
    {bandwidth, "Mbit/s", kbit, en, 1, v::not_a_number, ""},
    {bandwidth, "abc", kbit, en, refused, v::not_a_number, ""},
    {bandwidth, "1 2 Mbit/s", kbit, en, 1, v::not_a_number, ""},
    {bandwidth, "-5 Tbit/s", kbit, en, refused, v::unknown_unit, "Tbit/s"},
    {bandwidth, "0 Mbit/s", kbit, en, 1, v::not_positive, "0"},
    {bandwidth, "1e38 Gbit/s", kbit, en, 2, v::too_large, "9.765625e43"},
    {bandwidth, "1\u200B00 Mbit/s", kbit, en, 1, v::spaces, "100"},
    // An e straight after the number is its exponent, never a unit.
    {bandwidth, "1e", kbit, en, none, v::not_a_number, ""},
    {bandwidth, "2.5E", kbit, en, none, v::not_a_number, ""},
    {bandwidth, "inf", kbit, en, refused, v::not_a_number, ""},
    // The latency in ms, the loss in %: no number changes.
    {latency, "20 ms", kbit, en, 0, v::number, "20"},
    {latency, "0,5MS", kbit, pl, 0, v::number, "0.5"},
    {latency, "20 s", mbit, en, refused, v::unknown_unit, "s"},
    {loss, "1%", kbit, en, 0, v::number, "1"},
    {loss, "1 %", kbit, en, 0, v::number, "1"},
    {loss, "0,5\u00A0%", kbit, pl, 0, v::number, "0.5"},
    {loss, "0,5 %", kbit, en, 0, v::number, "0.5"},
    {loss, "150 %", kbit, en, 0, v::number, "150"},
    {loss, "0 %", kbit, en, 0, v::not_positive, "0"},
    {loss, "1 %%", kbit, en, refused, v::unknown_unit, "%%"},
    {loss, "1 ms", kbit, en, refused, v::unknown_unit, "ms"},
    {loss, "%", kbit, en, 0, v::not_a_number, ""},
    // A file's bytes: the index, its size scaled by the page.
    {file, "1 GB", kbit, en, 3, v::number, "1"},
    {file, "700 MB", kbit, en, 2, v::number, "700"},
    {file, "700mb", kbit, en, 2, v::number, "700"},
    {file, "4.7 GiB", kbit, en, 7, v::number, "4.7"},
    {file, "4,7 GiB", kbit, pl, 7, v::number, "4.7"},
    {file, "1 KiB", kbit, en, 5, v::number, "1"},
    {file, "1 kB", kbit, en, 1, v::number, "1"},
    {file, "1 TiB", kbit, en, 8, v::number, "1"},
    {file, "1 TB", kbit, en, 4, v::number, "1"},
    {file, "1 MiB", kbit, en, 6, v::number, "1"},
    {file, "512 B", kbit, en, 0, v::number, "512"},
    {file, "1 kiB", kbit, en, 5, v::number, "1"},
    {file, "1 M", kbit, en, refused, v::unknown_unit, "M"},
    {file, "1 GiBit", kbit, en, refused, v::unknown_unit, "GiBit"},
    {file, "1 iB", kbit, en, refused, v::unknown_unit, "iB"},
};

TEST(UnitField, TheUnitTypedAndTheConsoleText)
{
    for (const unit_case& c : unit_cases) {
        const field_reading got = read_unit_field(c.typed, c.kind, c.unit, c.digits);
        const auto name = [&] {
            return '"' + std::string(c.typed) + "\" kind " + std::to_string(static_cast<int>(c.kind)) + " unit " +
                   std::to_string(static_cast<int>(c.unit)) + (c.digits == en ? " en" : " pl");
        };
        EXPECT_EQ(got.verdict, c.verdict) << name();
        EXPECT_EQ(got.text, c.text) << name();
        EXPECT_EQ(typed_unit(c.typed, static_cast<std::uint32_t>(std::string(c.typed).size()), c.kind), c.typed_unit)
            << name();
    }
}

struct mss_case {
    const char* typed;
    grouping digits;
    field_verdict verdict;
    const char* text;
};

const mss_case mss_cases[] = {
    {"1460", pl, v::number, ""},
    {" \t\n\v\f\r1460\r\n", pl, v::number, ""},
    {"+1460", pl, v::number, ""},
    {"2147483647", pl, v::number, ""},
    {"", pl, v::empty, ""},
    {"abc", pl, v::not_a_number, ""},
    {"0x5DC", pl, v::not_a_number, ""},
    {"1460abc", pl, v::not_a_number, ""},
    {"+", pl, v::not_a_number, ""},
    {"1460 1000", pl, v::not_a_number, ""},
    {"1460.5", pl, v::not_whole, ""},
    {"1460,5", pl, v::not_whole, ""},
    {"1460.", pl, v::not_whole, ""},
    {"99999999999.5", pl, v::not_whole, ""},
    // An exponent: the whole number to type instead, where it would be
    // taken; else what that number would get.
    {"1e3", pl, v::exponent, "1000"},
    {"1460E3", pl, v::exponent, "1460000"},
    {"1.46e3", pl, v::exponent, "1460"},
    {"1460e0", pl, v::exponent, "1460"},
    {"1461e0", pl, v::exponent, "1461"},
    {"1e9", pl, v::exponent, "1000000000"},
    {"1.5e0", pl, v::not_whole, ""},
    {"-1e3", pl, v::not_positive, ""},
    {"0e5", pl, v::not_positive, ""},
    {"3e9", pl, v::too_large, ""},
    {"1e20", pl, v::too_large, ""},
    {"99999999999e0", pl, v::too_large, ""},
    // The page language's grouping gives the number to read, without it.
    {"1 460", pl, v::number, "1460"},
    {"1\u202F460", pl, v::number, "1460"},
    {"1,460", en, v::number, "1460"},
    {"2,147,483,648", en, v::too_large, ""},
    {"1 460,5", pl, v::not_whole, ""},
    {"1,460", pl, v::not_whole, ""},
    {"1,46", en, v::not_whole, ""},
    // Spaces and invisible characters.
    {"1 460", en, v::spaces, "1460"},
    {"\u00A01460", pl, v::spaces, "1460"},
    {"1460\u00A0", pl, v::spaces, "1460"},
    {"\u200B1460", pl, v::spaces, "1460"},
    {"-1 460", en, v::not_positive, ""},
    {"\u200B -99999999999", pl, v::not_positive, ""},
    {"1460\t\u2060", pl, v::spaces, "1460"},
    // Range.
    {"2147483648", pl, v::too_large, ""},
    {"99999999999999999999", pl, v::too_large, ""},
    {"0", pl, v::not_positive, ""},
    {"-1460", pl, v::not_positive, ""},
    {"-99999999999", pl, v::not_positive, ""},
    // Each rule on both sides of its edge, and where two verdicts apply, the
    // one given: the smallest MSS and the smallest int; 10 digits and 11
    // written with an exponent; trailing zeros of an exponent's mantissa; a
    // fraction before a sign or a size, a sign before a size; a comma
    // followed by no number; grouping that is taken with an exponent, that
    // is not with a first group of four or a group of two, and spaces
    // around a number too large.
    {"1", pl, v::number, ""},
    {"-2147483648", pl, v::not_positive, ""},
    {"-2147483649", pl, v::not_positive, ""},
    {"2147483647e0", pl, v::exponent, "2147483647"},
    {"2147483648e0", pl, v::too_large, ""},
    {"1e10", pl, v::too_large, ""},
    {"1.50e1", pl, v::exponent, "15"},
    {"0.5e1", pl, v::exponent, "5"},
    {"15e-1", pl, v::not_whole, ""},
    {"-1.5e0", pl, v::not_whole, ""},
    {"12345678901.5e0", pl, v::not_whole, ""},
    {"-3e9", pl, v::not_positive, ""},
    {"-1e20", pl, v::not_positive, ""},
    {"1460,x", pl, v::not_a_number, ""},
    {"-", pl, v::not_a_number, ""},
    {"1 460e0", pl, v::exponent, "1460"},
    {"999 999", pl, v::number, "999999"},
    {"1000 000", pl, v::spaces, "1000000"},
    {"1 00", pl, v::not_a_number, ""},
    {"1,0000", en, v::not_whole, ""},
    {"2\u2009147\u2009483\u2009648", pl, v::too_large, ""},
};

TEST(MssField, VerdictAndPlainNumber)
{
    for (const mss_case& c : mss_cases) {
        const field_reading got = read_mss_field(c.typed, c.digits);
        const char* language = c.digits == en ? " en" : " pl";
        EXPECT_EQ(got.verdict, c.verdict) << '"' << c.typed << '"' << language;
        EXPECT_EQ(got.text, c.text) << '"' << c.typed << '"' << language;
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

// The exact product of the console's texts, where the float product is
// off: 1 Gbit/s at 333.3 ms gives 41,662,498 B in floats.
TEST(BdpText, ExactFromTheTexts)
{
    struct product_case {
        const char* kbit;
        const char* ms;
        const char* bytes;
    };
    const product_case cases[] = {
        {"1000", "100", "12800"},
        {"976562.5", "333.3", "41662500"},      // 1 Gbit/s
        {"24414062.5", "100", "312500000"},     // 25 Gbit/s
        {"97656250", "300", "3750000000"},      // 100 Gbit/s
        {"0.001", "0.001", "0.000000128"},
        {"1e-30", "1e-30", "1.28e-61"},
        {"3.4e38", "3.4e38", "1.47968e76"},
        {"0", "100", "0"},
        // Beyond 60 significant digits a text's tail is left out.
        {"1.0000000000000000000000000000000000000000000000000000000000001", "1", "0.128"},
    };
    for (const product_case& c : cases) {
        std::string kbit = c.kbit;
        std::string ms = c.ms;
        char out[256];
        const std::uint32_t length = module_bdp_text(kbit.data(), static_cast<std::uint32_t>(kbit.size()), ms.data(),
                                                     static_cast<std::uint32_t>(ms.size()), out);
        EXPECT_EQ(std::string(out, length), c.bytes) << c.kbit << " x " << c.ms;
    }
    EXPECT_NE(double{976562.5f} * 1024 / 8 * double{333.3f} / 1000, 41662500);
}

} // namespace
