// The reads on generated dialogues: the text overloads against the stream
// overloads everywhere, and against libstdc++'s operator>>, whose grammar
// the reads keep, wherever the library is libstdc++ on glibc. On Windows
// libstdc++ converts through the C runtime, whose strtof rounds some
// subnormals wrong (7.5 times the smallest one comes out as FLT_MIN).
#include "reads.h"

#include "read_both_ways.h"
#include "seed.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <limits>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

using std::int32_t;
using std::uint32_t;
using std::uint64_t;

uint64_t below(std::mt19937_64& random, uint64_t n)
{
    return random() % n;
}

char one_of(std::mt19937_64& random, std::string_view choices)
{
    return choices[below(random, choices.size())];
}

// Mostly nothing or a little white space of every kind; now and then a
// character that only looks like it.
std::string any_gap(std::mt19937_64& random)
{
    std::string gap;
    switch (below(random, 8)) {
    case 0:
    case 1:
    case 2:
        break;
    case 3:
        gap = std::string(1, one_of(random, std::string_view("\0\x1C\x85\xA0\x7F", 5)));
        break;
    default:
        for (uint64_t n = 1 + below(random, 4); n > 0; --n)
            gap += one_of(random, " \t\n\v\f\r");
    }
    return gap;
}

// Mostly a few digits, at times many, now and then a long run.
std::string any_digits(std::mt19937_64& random)
{
    uint64_t n = below(random, 4);
    if (below(random, 4) == 0)
        n = below(random, 30);
    if (below(random, 64) == 0)
        n = below(random, 200);
    std::string digits;
    const bool zeros = below(random, 8) == 0;
    for (; n > 0; --n)
        digits += zeros && below(random, 4) ? '0' : static_cast<char>('0' + below(random, 10));
    return digits;
}

std::string maybe(std::mt19937_64& random, std::string_view choices)
{
    return below(random, 2) ? std::string(1, one_of(random, choices)) : std::string();
}

// Signs, digits, points and exponents in any order the grammar allows, and
// many it does not.
std::string any_number_shape(std::mt19937_64& random)
{
    std::string text = maybe(random, "+-") + any_digits(random);
    if (below(random, 2))
        text += "." + any_digits(random);
    if (below(random, 2))
        text += maybe(random, "eE") + maybe(random, "+-") + any_digits(random);
    return text;
}

std::string any_letters(std::mt19937_64& random)
{
    const char* const words[] = {"inf", "nan", "infinity", "INF", "NaN", "0x1p3", "0x10", "0X1.8P1",
                                 "1e", "1.5e+", "-", "+", ".", ",", "0x", "1,5", "e5", "-.e1"};
    if (below(random, 2))
        return words[below(random, std::size(words))];
    std::string letters;
    for (uint64_t n = 1 + below(random, 4); n > 0; --n)
        letters += one_of(random, "abcdefxpinABCDEFXPIN");
    return letters;
}

std::string printed(const char* format, int precision, double value)
{
    char text[512];
    std::snprintf(text, sizeof text, format, precision, value);
    return text;
}

float any_float(std::mt19937_64& random)
{
    for (;;) {
        const float f = std::bit_cast<float>(static_cast<uint32_t>(random()));
        if (std::isfinite(f))
            return f;
    }
}

// The exact midpoint between a float and the next one up; a double holds
// it exactly.
double halfway_above(float f)
{
    const float next = std::nextafter(f, std::numeric_limits<float>::infinity());
    const double upper = std::isinf(next) ? std::ldexp(1.0, 128) : next;
    return (static_cast<double>(f) + upper) / 2;
}

// Decimals near the points where the rounding turns: 17 to 25 significant
// digits, or the exact midpoint with a tail far past the kept digits.
std::string near_halfway(std::mt19937_64& random)
{
    float f = std::fabs(any_float(random));
    if (below(random, 4) == 0)
        f = std::bit_cast<float>(static_cast<uint32_t>(below(random, 0x800000))); // subnormal
    const double half = halfway_above(f);
    const std::string sign = maybe(random, "-");
    if (below(random, 4) == 0) {
        std::string exact = printed("%.*e", 120, half);
        const std::size_t e = exact.find('e');
        std::string tail = below(random, 2) ? std::string(below(random, 40), '0') + "1" : "";
        return sign + exact.substr(0, e) + tail + exact.substr(e);
    }
    std::string text = printed("%.*e", 16 + static_cast<int>(below(random, 9)), half);
    // A step of one in the last digit, either way, now and then.
    const std::size_t last = text.find('e') - 1;
    if (below(random, 3) == 0 && text[last] != '0' && text[last] != '9')
        text[last] = static_cast<char>(text[last] + (below(random, 2) ? 1 : -1));
    return sign + text;
}

// Beyond either end of the float range.
std::string out_of_range(std::mt19937_64& random)
{
    std::string exponent = std::to_string(30 + below(random, 30));
    if (below(random, 8) == 0)
        exponent = any_digits(random) + "0000000000000000000000";
    return maybe(random, "+-") + "1" + any_digits(random) + "e" + maybe(random, "+-") + exponent;
}

std::string any_piece(std::mt19937_64& random)
{
    switch (below(random, 8)) {
    case 0:
    case 1:
        return any_number_shape(random);
    case 2:
        return any_letters(random);
    case 3:
        return maybe(random, "+-") + std::to_string(random() >> below(random, 64))
            + (below(random, 4) ? "" : any_digits(random));
    case 4:
        return out_of_range(random);
    case 5:
        return printed("%.*e", static_cast<int>(below(random, 30)),
                       std::bit_cast<float>(static_cast<uint32_t>(below(random, 0x800000))));
    case 6:
        return near_halfway(random);
    default:
        return printed("%.*g", static_cast<int>(below(random, 12)), any_float(random));
    }
}

// Text that could be typed at the three prompts.
std::string any_input(std::mt19937_64& random)
{
    std::string text;
    for (uint64_t n = 1 + below(random, 5); n > 0; --n)
        text += any_gap(random) + any_piece(random);
    return text + any_gap(random);
}

std::size_t position(std::istream& in)
{
    return static_cast<std::size_t>(in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in));
}

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// What a difference prints: the input, the read and the seed that repeats
// the run. Built only when there is one.
std::string shown(const std::string& text, int read, uint64_t run_seed)
{
    return testing::PrintToString(text) + ", read " + std::to_string(read) + "; OKMIAR_SEED=" + std::to_string(run_seed);
}

// Hands out one character per refill, as a pipe may.
struct trickle : std::streambuf {
    std::string text;
    std::size_t next = 0;
    char held = 0;
    void pour(const std::string& poured)
    {
        text = poured;
        next = 0;
        setg(nullptr, nullptr, nullptr);
    }
    std::size_t taken() const { return next - static_cast<std::size_t>(gptr() < egptr()); }
    int_type underflow() override
    {
        if (next == text.size())
            return traits_type::eof();
        held = text[next++];
        setg(&held, &held, &held + 1);
        return traits_type::to_int_type(held);
    }
};

// The three reads of the dialogue, or the same three the other way round.
enum class order { dialogue, floats_first };

bool reads_int(order o, int read)
{
    return (o == order::dialogue) == (read == 0);
}

// Stops the test at the first difference.
#define STOP_AT_DIFFERENCE(check)        \
    do {                                 \
        check;                           \
        if (testing::Test::HasFailure()) \
            return;                      \
    } while (0)

void expect_text_same_as_stream(const std::string& text, order o, uint64_t run_seed)
{
    static trickle pipe;
    static std::istream in(&pipe);
    pipe.pour(text);
    in.clear();
    std::size_t at = 0;
    bool stopped = false;
    for (int i = 0; i < 3; ++i) {
        const read_both_ways_result r = read_both_ways(in, text, at, stopped, reads_int(o, i));
        ASSERT_EQ(r.int_from_text, r.int_from_stream) << shown(text, i, run_seed);
        ASSERT_EQ(bits(r.float_from_text), bits(r.float_from_stream)) << shown(text, i, run_seed);
        ASSERT_EQ(r.text.failed, in.fail()) << shown(text, i, run_seed);
        ASSERT_EQ(at, pipe.taken()) << shown(text, i, run_seed);
    }
}

TEST(reads, text_and_stream_agree)
{
    const uint64_t run_seed = seed();
    std::mt19937_64 random(run_seed);
    for (int i = 0; i < 200000; ++i)
        STOP_AT_DIFFERENCE(expect_text_same_as_stream(any_input(random), i % 2 ? order::dialogue : order::floats_first, run_seed));
}

#if defined(__GLIBCXX__) && defined(__GLIBC__)
// libstdc++ stores the limit on an int overflow that fits a long, where the
// reads leave the value alone; the window is the same, since every later
// read takes nothing. Elsewhere the values, the state and the position
// must be the same.
void expect_same_as_library(const std::string& text, order o, uint64_t run_seed)
{
    static std::istringstream ours, theirs;
    for (std::istringstream* in : {&ours, &theirs}) {
        in->clear();
        in->str(text);
    }
    for (int i = 0; i < 3; ++i) {
        if (reads_int(o, i)) {
            int32_t our = 77, their = 77;
            read_int32(ours, our);
            theirs >> their;
            ASSERT_EQ(our, theirs.fail() ? 77 : their) << shown(text, i, run_seed);
        } else {
            float our = 77, their = 77;
            read_float(ours, our);
            theirs >> their;
            ASSERT_EQ(bits(our), bits(their))
                << std::hexfloat << our << " for " << their << ", " << shown(text, i, run_seed);
        }
        ASSERT_EQ(ours.rdstate(), theirs.rdstate()) << shown(text, i, run_seed);
        ASSERT_EQ(position(ours), position(theirs)) << shown(text, i, run_seed);
    }
}

TEST(reads, same_as_libstdcxx_operator)
{
    const uint64_t run_seed = seed();
    std::mt19937_64 random(run_seed);
    for (int i = 0; i < 1000000; ++i)
        STOP_AT_DIFFERENCE(expect_same_as_library(any_input(random), i % 2 ? order::dialogue : order::floats_first, run_seed));
}
#else
TEST(reads, same_as_libstdcxx_operator)
{
    GTEST_SKIP() << "no libstdc++ on glibc here, whose operator>> keeps the reads' grammar and rounds right";
}
#endif

} // namespace
