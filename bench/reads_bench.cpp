// One read from a string stream: the program's own reads against the
// standard library's operator>>, on the same everyday values.
#include "reads.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <istream>
#include <random>
#include <sstream>
#include <string>

namespace {

// 1024 values a user could type, one space apart, so that nothing is
// predicted away.
template <typename Make>
std::string values(Make make)
{
    std::mt19937 random(1);
    std::string text;
    for (int i = 0; i < 1024; ++i)
        text += (i ? " " : "") + make(random);
    return text;
}

const std::string& mss_text()
{
    static const std::string text = values([](std::mt19937& random) {
        return std::to_string(std::uniform_int_distribution<int>(500, 9000)(random));
    });
    return text;
}

// Bandwidths and latencies with one to seven significant digits.
const std::string& float_text()
{
    static const std::string text = values([](std::mt19937& random) {
        char value[32];
        std::snprintf(value, sizeof value, "%.*g", std::uniform_int_distribution<int>(1, 7)(random),
                      std::uniform_real_distribution<double>(0.1, 1e6)(random));
        return std::string(value);
    });
    return text;
}

template <typename T>
void library_read(std::istream& in, T& value)
{
    in >> value;
}

template <typename T, void (*read)(std::istream&, T&), const std::string& (*text)()>
void per_read(benchmark::State& state)
{
    std::istringstream in(text());
    T value{};
    for (auto _ : state) {
        read(in, value);
        benchmark::DoNotOptimize(value);
        if (in.eof()) {
            in.clear();
            in.seekg(0);
        }
    }
}

} // namespace

BENCHMARK(per_read<std::int32_t, read_int32, mss_text>)->Name("int32/read_int32");
BENCHMARK(per_read<std::int32_t, library_read<std::int32_t>, mss_text>)->Name("int32/operator>>");
BENCHMARK(per_read<float, read_float, float_text>)->Name("float/read_float");
BENCHMARK(per_read<float, library_read<float>, float_text>)->Name("float/operator>>");
