#include "rwin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>

namespace {

constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();
constexpr float float_max = std::numeric_limits<float>::max();

struct rwin_case {
    std::int32_t mss;
    float bandwidth_kbit;
    float latency_ms;
    std::int32_t rwin;
};

void PrintTo(const rwin_case& c, std::ostream* os)
{
    *os << c.mss << ", " << c.bandwidth_kbit << " kbit/s, " << c.latency_ms << " ms";
}

// The program's own choice, and each way of getting the extended format
// that this platform has.
struct path {
    const char* name;
    std::int32_t (*compute)(std::int32_t, float, float);
};

const path paths[] = {
    {"chosen", compute_rwin},
#ifdef OKMIAR_HAVE_X87
    {"x87", compute_rwin_x87},
#endif
    {"software", compute_rwin_software},
};

class compute_rwin_table : public testing::TestWithParam<std::tuple<path, rwin_case>> {};

TEST_P(compute_rwin_table, gives_the_window)
{
    const auto& [p, c] = GetParam();
    EXPECT_EQ(p.compute(c.mss, c.bandwidth_kbit, c.latency_ms), c.rwin) << p.name;
}

std::string case_name(const testing::TestParamInfo<std::tuple<path, rwin_case>>& info)
{
    return std::get<0>(info.param).name + std::to_string(info.index);
}

// Round figures where a whole-number quotient comes out exact, a hair above
// or a hair below in extended precision; several differ in double precision.
INSTANTIATE_TEST_SUITE_P(reference, compute_rwin_table, testing::Combine(testing::ValuesIn(paths), testing::Values(
    rwin_case{1460, 1000, 100, 20440},
    rwin_case{1460, 8192, 50, 78840},
    rwin_case{1452, 20480, 30, 119064},
    rwin_case{1500, 2048, 40, 18000},
    rwin_case{1200, 1000, 100, 19200},
    rwin_case{1280, 1000, 100, 20480},
    rwin_case{960, 1000, 100, 19200},
    rwin_case{1500, 10000, 100, 192000},
    rwin_case{1200, 1000, 75, 16800},
    rwin_case{1200, 20000, 15, 57600},
    rwin_case{1200, 250000, 0.3f, 16800},
    rwin_case{1460, 1.5f, 0.1f, 2920},
    rwin_case{1460, 1000, 0, 0},
    rwin_case{1460, 0, 100, 0},
    rwin_case{-1460, 1000, 100, 18980},
    rwin_case{-1280, 1000, 100, 19200},
    rwin_case{1460, 1000, -100, -18980})), case_name);

// Windows beyond 32 bits saturate, also where a huge count times a large
// mss would leave 64 bits; an mss of 0 or a count that is not a number
// gives 0.
INSTANTIATE_TEST_SUITE_P(limits, compute_rwin_table, testing::Combine(testing::ValuesIn(paths), testing::Values(
    rwin_case{1, 11184810, 1000, 2147483520},
    rwin_case{1, 11184811, 1000, int32_max},
    rwin_case{1, 11184810, -1000, -2147483520},
    rwin_case{1, 11184811, -1000, int32_min},
    rwin_case{int32_max, 1000, 100, int32_max},
    rwin_case{int32_min, 1000, -100, int32_min},
    rwin_case{-1, 1e6f, 1e6f, int32_max},
    rwin_case{int32_max, 1e30f, 1e30f, int32_max},
    rwin_case{16777216, 1e30f, 1e30f, int32_max},
    rwin_case{1460, float_max, float_max, int32_max},
    rwin_case{1460, float_max, -float_max, int32_min},
    rwin_case{1460, infinity, 100, int32_max},
    rwin_case{1460, not_a_number, 100, 0},
    rwin_case{1460, infinity, 0, 0},
    rwin_case{0, 1000, 100, 0},
    rwin_case{0, infinity, infinity, 0},
    rwin_case{0, not_a_number, 100, 0})), case_name);

#ifdef OKMIAR_HAVE_X87
unsigned short x87_control_word()
{
    unsigned short word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void set_x87_control_word(unsigned short word)
{
    __asm__ volatile("fldcw %0" : : "m"(word));
}

// A C runtime may leave the x87 unit at 53 bits (0x27F, as MSVC's does), and
// another library may leave it rounding upward. The window must not change,
// and the caller's control word must come back.
TEST(compute_rwin_x87, ignores_the_callers_control_word)
{
    const unsigned short before = x87_control_word();
    for (unsigned short word : {0x027F, 0x0B7F, 0x007F}) {
        set_x87_control_word(word);
        EXPECT_EQ(compute_rwin_x87(1200, 1000, 100), 19200) << std::hex << word;
        EXPECT_EQ(compute_rwin_x87(1200, 1000, 75), 16800) << std::hex << word;
        EXPECT_EQ(compute_rwin_x87(960, 1000, 100), 19200) << std::hex << word;
        EXPECT_EQ(x87_control_word(), word);
    }
    set_x87_control_word(before);
}
#endif

} // namespace
