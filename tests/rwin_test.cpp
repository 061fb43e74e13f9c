#include "rwin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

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

class compute_rwin_table : public testing::TestWithParam<rwin_case> {};

TEST_P(compute_rwin_table, gives_the_window)
{
    const rwin_case& c = GetParam();
    EXPECT_EQ(compute_rwin(c.mss, c.bandwidth_kbit, c.latency_ms), c.rwin);
}

// Round figures where a whole-number quotient comes out exact, a hair above
// or a hair below in extended precision; several differ in double precision.
INSTANTIATE_TEST_SUITE_P(reference, compute_rwin_table, testing::Values(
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
    rwin_case{1460, 1000, -100, -18980}));

// Windows beyond 32 bits saturate; an mss of 0 or a count that is not a
// number gives 0.
INSTANTIATE_TEST_SUITE_P(limits, compute_rwin_table, testing::Values(
    rwin_case{1, 11184810, 1000, 2147483520},
    rwin_case{1, 11184811, 1000, int32_max},
    rwin_case{1, 11184810, -1000, -2147483520},
    rwin_case{1, 11184811, -1000, int32_min},
    rwin_case{int32_max, 1000, 100, int32_max},
    rwin_case{int32_min, 1000, -100, int32_min},
    rwin_case{-1, 1e6f, 1e6f, int32_max},
    rwin_case{1460, float_max, float_max, int32_max},
    rwin_case{1460, float_max, -float_max, int32_min},
    rwin_case{1460, infinity, 100, int32_max},
    rwin_case{1460, not_a_number, 100, 0},
    rwin_case{1460, infinity, 0, 0},
    rwin_case{0, 1000, 100, 0},
    rwin_case{0, infinity, infinity, 0},
    rwin_case{0, not_a_number, 100, 0}));

} // namespace
