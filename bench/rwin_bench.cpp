// compute_rwin per call: the x87 unit, the software steps, and the same
// steps in plain double, which is as fast as the hardware goes.
#include "rwin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

struct link {
    std::int32_t mss;
    float bandwidth_kbit;
    float latency_ms;
};

// The same ten steps, saturation included, in double precision: what the
// hardware does at its fastest, and wrong for some whole-number quotients.
std::int32_t compute_rwin_double(std::int32_t mss, float bandwidth_kbit, float latency_ms)
{
    if (mss == 0)
        return 0;
    double segments = latency_ms / 1000.0 * 1.5 * (bandwidth_kbit * 1024.0) * 0.125 / mss;
    if (std::isnan(segments))
        return 0;
    segments = std::clamp(segments, -0x1p40, 0x1p40);
    auto count = static_cast<std::int64_t>(segments);
    count += segments > count;
    count += count % 2 == 1;
    count = std::clamp<std::int64_t>(count, -(std::int64_t{1} << 31) - 1, std::int64_t{1} << 31);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(mss * count, INT32_MIN, INT32_MAX));
}

// Everyday links, varied so that nothing is folded or predicted away.
const std::vector<link>& links()
{
    static const std::vector<link> all = [] {
        std::mt19937 random(1);
        std::uniform_int_distribution<std::int32_t> mss(500, 9000);
        std::uniform_real_distribution<float> bandwidth(1, 1e6f), latency(1, 500);
        std::vector<link> made(1024);
        for (link& l : made)
            l = {mss(random), bandwidth(random), latency(random)};
        return made;
    }();
    return all;
}

template <std::int32_t (*compute)(std::int32_t, float, float)>
void per_call(benchmark::State& state)
{
    const std::vector<link>& all = links();
    std::size_t i = 0;
    for (auto _ : state) {
        const link& l = all[i++ & 1023];
        benchmark::DoNotOptimize(compute(l.mss, l.bandwidth_kbit, l.latency_ms));
    }
}

} // namespace

#ifdef OKMIAR_HAVE_X87
BENCHMARK(per_call<compute_rwin_x87>)->Name("x87");
#endif
BENCHMARK(per_call<compute_rwin_software>)->Name("software");
BENCHMARK(per_call<compute_rwin_double>)->Name("double");
