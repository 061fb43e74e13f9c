// The software steps against the x87 unit itself, on a million inputs a run.
#include "rwin.h"

#include "seed.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

#ifdef OKMIAR_HAVE_X87
namespace {

using std::int32_t;
using std::uint32_t;
using std::uint64_t;

float any_finite_float(std::mt19937_64& random)
{
    for (;;) {
        const float f = std::bit_cast<float>(static_cast<uint32_t>(random()));
        if (std::isfinite(f))
            return f;
    }
}

// An mss of any size, small ones more often.
int32_t any_mss(std::mt19937_64& random)
{
    const auto bits = static_cast<uint32_t>(random());
    const int shift = static_cast<int>(random() % 32);
    return static_cast<int32_t>(bits) >> shift;
}

// Whole-number latencies and bandwidths whose exact quotient by the mss is
// a whole number: latency x bandwidth x 24 / 125 = mss x q.
struct case_values {
    int32_t mss;
    float bandwidth_kbit;
    float latency_ms;
};

case_values whole_quotient(std::mt19937_64& random)
{
    const uint64_t factors_of_24[] = {1, 2, 3, 4, 6, 8, 12, 24};
    const uint64_t fives[] = {1, 5, 25, 125};
    for (;;) {
        const uint64_t five = fives[random() % 4];
        const uint64_t latency = (random() % 20000 + 1) * five;
        const uint64_t bandwidth = (random() % 1000000 + 1) * (125 / five);
        const uint64_t total = latency * bandwidth * 24 / 125;
        const uint64_t q = factors_of_24[random() % 8] * (random() % 2 ? bandwidth / (125 / five) : 1);
        if (total % q != 0 || total / q > 0x7FFFFFFF)
            continue;
        const int sign = random() % 8 == 0 ? -1 : 1;
        return {sign * static_cast<int32_t>(total / q), static_cast<float>(bandwidth), static_cast<float>(latency)};
    }
}

// Stops the test at the first difference.
#define EXPECT_SAME(...)                      \
    do {                                      \
        expect_same(__VA_ARGS__);             \
        if (testing::Test::HasFailure())      \
            return;                           \
    } while (0)

void expect_same(const case_values& c, uint64_t run_seed)
{
    EXPECT_EQ(compute_rwin_software(c.mss, c.bandwidth_kbit, c.latency_ms),
              compute_rwin_x87(c.mss, c.bandwidth_kbit, c.latency_ms))
        << "mss " << c.mss << std::hexfloat << ", bandwidth " << c.bandwidth_kbit
        << ", latency " << c.latency_ms << "; OKMIAR_SEED=" << run_seed;
}

TEST(software_and_x87, agree_on_any_floats)
{
    const uint64_t run_seed = seed();
    std::mt19937_64 random(run_seed);
    for (int i = 0; i < 400000; ++i)
        EXPECT_SAME({any_mss(random), any_finite_float(random), any_finite_float(random)}, run_seed);
}

// Everyday magnitudes, where the count is neither 0 nor saturated.
TEST(software_and_x87, agree_on_everyday_links)
{
    const uint64_t run_seed = seed();
    std::mt19937_64 random(run_seed);
    std::uniform_real_distribution<float> bandwidth(0, 1e7f), latency(0, 2000);
    for (int i = 0; i < 300000; ++i)
        EXPECT_SAME({static_cast<int32_t>(random() % 65536), bandwidth(random), latency(random)}, run_seed);
}

// Where the exact quotient is whole, the last bit of each rounding decides.
TEST(software_and_x87, agree_where_the_quotient_is_whole)
{
    const uint64_t run_seed = seed();
    std::mt19937_64 random(run_seed);
    for (int i = 0; i < 300000; ++i)
        EXPECT_SAME(whole_quotient(random), run_seed);
}

TEST(software_and_x87, agree_on_infinities_and_nans)
{
    const float specials[] = {INFINITY, -INFINITY, NAN, 0.0f, -0.0f, 1e-45f, 100.0f, -3.4e38f};
    for (int32_t mss : {1460, -1460, 0, 1, INT32_MIN})
        for (float bandwidth : specials)
            for (float latency : specials)
                EXPECT_SAME({mss, bandwidth, latency}, 0);
}

} // namespace
#endif
