// The program's own reads: what each kind of text gives, through both the
// stream and the text overloads, and how a stream is left.
#include "reads.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

using std::int32_t;

template <typename T>
struct read_case {
    std::string text;
    std::optional<T> value; // none: the value is left alone
    std::size_t used;
    bool failed;
};

void read(std::istream& in, int32_t& value) { read_int32(in, value); }
void read(std::istream& in, float& value) { read_float(in, value); }
text_read read(std::string_view text, int32_t& value) { return read_int32(text, value); }
text_read read(std::string_view text, float& value) { return read_float(text, value); }

// Floats are compared bit for bit, so that -0 is not 0.
int32_t bits(int32_t value) { return value; }
std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

std::size_t position(std::istream& in)
{
    return static_cast<std::size_t>(in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in));
}

template <typename T>
void expect_read(const read_case<T>& c)
{
    SCOPED_TRACE(testing::PrintToString(c.text));
    const T untouched = 77;
    const T expected = c.value.value_or(untouched);

    T from_text = untouched;
    const text_read r = read(std::string_view(c.text), from_text);
    EXPECT_EQ(bits(from_text), bits(expected)) << from_text;
    EXPECT_EQ(r.used, c.used);
    EXPECT_EQ(r.failed, c.failed);

    std::istringstream in(c.text);
    T from_stream = untouched;
    read(in, from_stream);
    EXPECT_EQ(bits(from_stream), bits(expected)) << from_stream;
    EXPECT_EQ(position(in), c.used);
    EXPECT_EQ(in.fail(), c.failed);
    EXPECT_EQ(in.eof(), c.used == c.text.size());
    EXPECT_FALSE(in.bad());
}

const std::optional<int32_t> left_alone;

TEST(read_int32, takes_decimal_digits_only)
{
    const read_case<int32_t> cases[] = {
        {"1460", 1460, 4, false},
        {" \t\n\v\f\r1460 ", 1460, 10, false},
        {"+1460", 1460, 5, false},
        {"-1460", -1460, 5, false},
        {"-0", 0, 2, false},
        {"0000000000000000000001460", 1460, 25, false},
        {"0x5DC", 0, 1, false},
        {"1460.5", 1460, 4, false},
        {"1,5", 1, 1, false},
        {"1460abc", 1460, 4, false},
        {"1460e3", 1460, 4, false},
        {"abc", left_alone, 0, true},
        {"-", left_alone, 1, true},
        {"+-5", left_alone, 1, true},
        {"- 5", left_alone, 1, true},
        {"\xA0" "5", left_alone, 0, true},   // no-break space is no white space
        {std::string("\0 5", 3), left_alone, 0, true},
        {"", left_alone, 0, true},
        {" \n ", left_alone, 3, true},
    };
    for (const auto& c : cases)
        expect_read(c);
}

TEST(read_int32, fails_beyond_32_bits_taking_every_digit)
{
    const read_case<int32_t> cases[] = {
        {"2147483647", INT32_MAX, 10, false},
        {"-2147483648", INT32_MIN, 11, false},
        {"2147483648", left_alone, 10, true},
        {"-2147483649", left_alone, 11, true},
        {"4294967296", left_alone, 10, true},
        {"21474836470", left_alone, 11, true},
        {"99999999999999999999999x", left_alone, 23, true},
    };
    for (const auto& c : cases)
        expect_read(c);
}

TEST(read_float, takes_the_decimal_form)
{
    const read_case<float> cases[] = {
        {"1000", 1000, 4, false},
        {" \t\n\v\f\r100 ", 100, 9, false},
        {"2.5", 2.5f, 3, false},
        {"+.5", 0.5f, 3, false},
        {"-0", -0.0f, 2, false},
        {"-.0e5", -0.0f, 5, false},
        {"1.", 1, 2, false},
        {"1.e2", 100, 4, false},
        {"1E+3", 1000, 4, false},
        {"1e-3", 1e-3f, 4, false},
        {"000000000000000000000001.5", 1.5f, 26, false},
        {"0." + std::string(100, '0') + "1e101", 1, 107, false},
        {"1" + std::string(50, '0') + "e-50", 1, 55, false},
        {"1e5.5", 1e5f, 3, false},
        {"1.2.3", 1.2f, 3, false},
        {"1e5e3", 1e5f, 3, false},
        {"1e5-3", 1e5f, 3, false},
        {"2,5", 2, 1, false},
        {"100abc", 100, 3, false},
        {"0x10", 0, 1, false},
        {"1p3", 1, 1, false},
    };
    for (const auto& c : cases)
        expect_read(c);
}

TEST(read_float, sets_0_and_fails_on_what_is_no_number)
{
    const read_case<float> cases[] = {
        {"1e", 0, 2, true},
        {"1e+", 0, 3, true},
        {"1e-x", 0, 3, true},
        {"1e+-3", 0, 3, true},
        {".", 0, 1, true},
        {"-", 0, 1, true},
        {"-.", 0, 2, true},
        {".e5", 0, 1, true},
        {"e5", 0, 0, true},
        {"inf", 0, 0, true},
        {"nan", 0, 0, true},
        {"-inf", 0, 1, true},
        {"+nan", 0, 1, true},
        {"abc", 0, 0, true},
        {",5", 0, 0, true},
        {"\xA0" "5", 0, 0, true},
    };
    for (const auto& c : cases)
        expect_read(c);
}

// An input that ends in the white space fails before there is any text,
// and leaves the value alone, as operator>> does.
TEST(read_float, leaves_the_value_at_the_end_of_input)
{
    const read_case<float> cases[] = {
        {"", std::nullopt, 0, true},
        {" \r\n", std::nullopt, 3, true},
    };
    for (const auto& c : cases)
        expect_read(c);
}

TEST(read_float, saturates_beyond_the_range_and_fails)
{
    const read_case<float> cases[] = {
        {"1e39", FLT_MAX, 4, true},
        {"-1e39", -FLT_MAX, 5, true},
        {"1e99999999999999999999", FLT_MAX, 22, true},
        {"-" + std::string(200, '9'), -FLT_MAX, 201, true},
        // The largest float and half its last place: below it the largest
        // float, at it a tie, which goes to the even neighbour, 2^128.
        {"340282356779733661637539395458142568447", FLT_MAX, 39, false},
        {"340282356779733661637539395458142568448", FLT_MAX, 39, true},
        {"3.4028235e38", FLT_MAX, 12, false},
    };
    for (const auto& c : cases)
        expect_read(c);
}

// 2^-150, half the smallest subnormal, written out exactly.
const std::string half_smallest = "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625";

TEST(read_float, rounds_tiny_values_to_subnormals_or_zero)
{
    const read_case<float> cases[] = {
        {"1e-45", 0x1p-149f, 5, false},
        {"-1e-45", -0x1p-149f, 6, false},
        {"1.17549421e-38", 0x0.fffffep-126f, 14, false},
        {"1e-40", 1e-40f, 5, false},
        {"1e-46", 0, 5, false},
        {"-1e-50", -0.0f, 6, false},
        {"1e-99999999999999999999", 0, 23, false},
        {"0e99999999999999999999", 0, 22, false},
        {half_smallest + "e-46", 0, half_smallest.size() + 4, false},
        {half_smallest + "1e-46", 0x1p-149f, half_smallest.size() + 5, false},
    };
    for (const auto& c : cases)
        expect_read(c);
}

// (2^25 - 3) x 2^-150, halfway between 0x1.fffffcp-126 and the float above
// it, has 113 significant digits, as many as any halfway point between two
// floats: each one of them must be kept, or the last would only say "more"
// and round the tie up.
const std::string longest_half = "2.3509884914498053672149124358850538621499114215048837615401376489965919354407919428240347770042717456817626953125";

// 1 + 2^-24 lies halfway between 1 and the next float; only the digits far
// past the ones that are kept say which way it goes.
TEST(read_float, rounds_once_on_every_digit)
{
    const std::string half = "1.000000059604644775390625";
    const read_case<float> cases[] = {
        {half, 1, half.size(), false},
        {half + std::string(150, '0'), 1, half.size() + 150, false},
        {half + std::string(150, '0') + "1", 0x1.000002p0f, half.size() + 151, false},
        {"1.000000059604644775390624" + std::string(150, '9'), 1, half.size() + 150, false},
        {longest_half + "e-38", 0x1.fffffcp-126f, longest_half.size() + 4, false},
        {longest_half + "1e-38", 0x1.fffffep-126f, longest_half.size() + 5, false},
        {"16777217", 16777216, 8, false},
        {"16777219", 16777220, 8, false},
        {"0.1", 0.1f, 3, false},
        {"3.4028234663852886e38", FLT_MAX, 21, false},
    };
    for (const auto& c : cases)
        expect_read(c);
}

TEST(reads_from_a_stream, stop_after_a_failure)
{
    std::istringstream in("abc 5");
    int32_t mss = 77;
    read_int32(in, mss);
    read_int32(in, mss);
    float latency = 77;
    read_float(in, latency);
    EXPECT_EQ(mss, 77);
    EXPECT_EQ(latency, 77);
    EXPECT_EQ(position(in), 0u);
    EXPECT_TRUE(in.fail());
}

TEST(reads_from_a_stream, stop_at_the_end_of_input)
{
    std::istringstream in("5");
    int32_t mss = 77;
    read_int32(in, mss);
    EXPECT_EQ(mss, 5);
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.fail());
    float bandwidth = 77;
    read_float(in, bandwidth);
    EXPECT_EQ(bandwidth, 77);
    EXPECT_TRUE(in.fail());
}

// A stream buffer that counts its flushes.
struct counting_sync : std::stringbuf {
    int syncs = 0;
    int sync() override
    {
        ++syncs;
        return 0;
    }
};

TEST(reads_from_a_stream, flush_the_prompt_first)
{
    counting_sync written;
    std::ostream out(&written);
    std::istringstream in("1460 2.5");
    in.tie(&out);
    int32_t mss = 0;
    float bandwidth = 0;
    read_int32(in, mss);
    read_float(in, bandwidth);
    EXPECT_EQ(written.syncs, 2);
}

// A terminal after Ctrl-D: the end of the input, then more typing. The
// reads must not look past the end, or they would wait for it.
struct typing_after_the_end : std::streambuf {
    std::string typed;
    bool ended = false;
    int looks_at_end = 0;
    int_type underflow() override
    {
        if (!ended) {
            ended = true;
            setg(typed.data(), typed.data(), typed.data() + typed.size());
            return traits_type::to_int_type(typed[0]);
        }
        ++looks_at_end;
        return traits_type::eof();
    }
};

TEST(reads_from_a_stream, look_at_the_end_once)
{
    for (const char* typed : {"1460", "1460 ", "-", "1e"}) {
        typing_after_the_end terminal;
        terminal.typed = typed;
        std::istream in(&terminal);
        int32_t mss = 0;
        float bandwidth = 0, latency = 0;
        read_float(in, bandwidth);
        read_int32(in, mss);
        read_float(in, latency);
        EXPECT_EQ(terminal.looks_at_end, 1) << typed;
    }
}

} // namespace
