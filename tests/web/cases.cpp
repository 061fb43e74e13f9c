// Inputs for the page's tests, with what the native program makes of them:
// one line per case, tab-separated,
//
//   mss text, bandwidth text, latency text, bandwidth unit, the page's
//   grouping (0 commas, 1 spaces),
//   mss verdict, its text, mss value (read from its text where there is
//   one, as the page reads it), bandwidth verdict, its console text,
//   its float bits (hex), latency verdict, its text, its float bits,
//   window, segment count (0 for an mss of 0), window scale, usable
//   window, the exact product's text, then the advice's numbers: whether
//   Windows needs experimental, Tcp1323Opts, the Linux buffer maximum,
//   what macOS needs, its autorcvbufmax and maxsockbuf, FreeBSD's
//   recvbuf_max and maxsockbuf
//
// where the window and what follows come from the values read, whatever
// the verdicts. Usage: cases COUNT [valid]; with valid, only cases whose
// three fields are all numbers the page computes with. OKMIAR_SEED repeats
// a run; the seed is written to standard error.
#include "rwin.h"
#include "tuning.h"
#include "web.h"
#include "web_fields.h"

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <iterator>
#include <random>
#include <string>

namespace {

using std::int32_t;
using std::int64_t;
using std::uint32_t;
using std::uint64_t;

using engine = std::mt19937_64;

uint64_t below(engine& random, uint64_t n)
{
    return random() % n;
}

std::string format(const char* pattern, auto... values)
{
    char text[512];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

struct texts {
    std::string mss, bandwidth, latency;
};

// Links as people type them.
std::string everyday_value(engine& random, double largest)
{
    if (below(random, 2) == 0)
        return format("%" PRIu64, below(random, static_cast<uint64_t>(largest)) + 1);
    const double value = std::uniform_real_distribution<double>(0, largest)(random);
    return format("%.*f", static_cast<int>(below(random, 3) + 1), value);
}

texts everyday(engine& random)
{
    return {format("%" PRIu64, below(random, 65535) + 1), everyday_value(random, 1e7), everyday_value(random, 2000)};
}

// value / 10^decimals as a decimal text: 3 and 1 give 0.3.
std::string decimal(uint64_t value, int decimals)
{
    std::string digits = std::to_string(value);
    if (decimals == 0)
        return digits;
    if (digits.size() <= static_cast<std::size_t>(decimals))
        digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, ".");
    return digits;
}

// Latencies such as 0.3 ms, 75 ms or 12.5 ms with a whole-number bandwidth,
// where the exact quotient of the typed decimals by the mss is a whole
// number: latency x bandwidth x 0.192 = mss x q. Whether the window gets
// two segments more than q then hangs on the last bit of every rounding.
texts whole_quotient(engine& random)
{
    for (;;) {
        const int decimals = static_cast<int>(below(random, 4));
        const uint64_t latency = below(random, 4) == 0 ? below(random, 9) + 1 : below(random, 20000) + 1;
        uint64_t scale = 1000;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
        // The smallest bandwidth step that makes latency x bandwidth x 192
        // a multiple of the scale.
        const uint64_t step = scale / std::gcd(latency * 192, scale);
        const uint64_t bandwidth = step * (below(random, 10000000 / step) + 1);
        const uint64_t total = latency * bandwidth * 192 / scale;
        const uint64_t q = below(random, 64) + 1;
        if (total % q != 0 || total / q > 0x7FFFFFFF || total == 0)
            continue;
        return {std::to_string(total / q), std::to_string(bandwidth), decimal(latency, decimals)};
    }
}

float any_finite_float(engine& random)
{
    for (;;) {
        const float f = std::bit_cast<float>(static_cast<uint32_t>(random()));
        if (std::isfinite(f))
            return f;
    }
}

// Floats of every magnitude, written with few digits or many.
std::string any_float_text(engine& random)
{
    const int digits = static_cast<int>(below(random, 40) + 1);
    return format(below(random, 2) ? "%.*g" : "%.*e", digits, static_cast<double>(any_finite_float(random)));
}

texts any_values(engine& random)
{
    const int shift = static_cast<int>(below(random, 32));
    const auto mss = static_cast<int32_t>(static_cast<uint32_t>(random())) >> shift;
    return {format(below(random, 4) ? "%d" : "%+d", mss), any_float_text(random), any_float_text(random)};
}

// Decimals close to the midpoint between two neighbouring floats, where a
// read that rounds twice (to double, then to float) goes wrong.
std::string near_halfway(engine& random)
{
    const float low = std::fabs(any_finite_float(random));
    const float high = std::nextafter(low, INFINITY);
    const double midpoint = (static_cast<double>(low) + high) / 2; // exact
    const int digits = below(random, 4) == 0 ? 120 : static_cast<int>(below(random, 8) + 14);
    return format("%.*g", digits, midpoint);
}

texts halfway(engine& random)
{
    return {format("%" PRIu64, below(random, 65535) + 1), near_halfway(random), near_halfway(random)};
}

// Texts that are numbers only in part, or not at all.
std::string junk_text(engine& random)
{
    static const char alphabet[] = " 0123456789+-.eE,,xXabinf";
    std::string text;
    const uint64_t length = below(random, 11);
    for (uint64_t i = 0; i < length; ++i)
        text += alphabet[below(random, sizeof alphabet - 1)];
    return text;
}

texts junk(engine& random)
{
    return {junk_text(random), junk_text(random), junk_text(random)};
}

// Numbers grouped in threes in either language's style, with the other
// spaces or an invisible character between the groups, now and then a
// group of two or four digits, a sign or a fraction.
std::string grouped_text(engine& random)
{
    static const char* const separators[] = {",", ",", " ", " ", "\u00A0", "\u202F", "\u2009", "\u200B"};
    const std::string separator = separators[below(random, std::size(separators))];
    std::string text = below(random, 8) == 0 ? "-" : "";
    text += std::to_string(below(random, 1000));
    for (uint64_t groups = below(random, 4) + 1; groups > 0; --groups) {
        text += separator;
        for (uint64_t digits = below(random, 8) == 0 ? below(random, 3) + 2 : 3; digits > 0; --digits)
            text += static_cast<char>('0' + below(random, 10));
    }
    if (below(random, 3) == 0)
        text += (below(random, 2) == 0 ? "." : ",") + std::to_string(below(random, 1000));
    return text;
}

texts grouped(engine& random)
{
    return {grouped_text(random), grouped_text(random), grouped_text(random)};
}

texts any_case(engine& random)
{
    switch (below(random, 6)) {
    case 0: return everyday(random);
    case 1: return whole_quotient(random);
    case 2: return any_values(random);
    case 3: return halfway(random);
    case 4: return grouped(random);
    default: return junk(random);
    }
}

// Cases where the page shows a window.
texts valid_case(engine& random)
{
    switch (below(random, 3)) {
    case 0: return everyday(random);
    case 1: return whole_quotient(random);
    default: return halfway(random);
    }
}

template <typename F>
uint64_t bits(F value)
{
    if constexpr (sizeof(F) == 4)
        return std::bit_cast<uint32_t>(value);
    else
        return std::bit_cast<uint64_t>(value);
}

// Writes the line for a case; false when a field is not a number.
bool write_case(const texts& t, bandwidth_unit unit, grouping digits, bool only_valid)
{
    const field_reading mss_read = read_mss_field(t.mss, digits);
    const field_reading bandwidth_read = read_unit_field(t.bandwidth, field_kind::bandwidth, unit, digits);
    const field_reading latency_read = read_unit_field(t.latency, field_kind::latency, bandwidth_unit::kbit, digits);
    if (only_valid && (mss_read.verdict != field_verdict::number || bandwidth_read.verdict != field_verdict::number
                       || latency_read.verdict != field_verdict::number))
        return false;
    const std::string& mss_text = mss_read.text.empty() ? t.mss : mss_read.text;
    const int32_t mss = mss_value(mss_text.data(), static_cast<uint32_t>(mss_text.size()));
    const auto value_of = [](const std::string& text) { return float_value(text.data(), static_cast<uint32_t>(text.size())); };
    const float bandwidth = value_of(bandwidth_read.text);
    const float latency = value_of(latency_read.text);
    const int32_t rwin = compute_rwin(mss, bandwidth, latency);
    std::string kbit_text = bandwidth_read.text;
    std::string ms_text = latency_read.text;
    char product[512];
    const uint32_t product_length = kbit_text.size() + ms_text.size() + 32 <= sizeof product
        ? module_bdp_text(kbit_text.data(), static_cast<uint32_t>(kbit_text.size()), ms_text.data(),
                          static_cast<uint32_t>(ms_text.size()), product)
        : 0;
    std::printf("%s\t%s\t%s\t%d\t%d\t"
                "%d\t%s\t%d\t%d\t%s\t%" PRIx64 "\t%d\t%s\t%" PRIx64 "\t"
                "%d\t%.17g\t%d\t%d\t%.*s\t"
                "%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n",
                t.mss.c_str(), t.bandwidth.c_str(), t.latency.c_str(), static_cast<int>(unit), static_cast<int>(digits),
                static_cast<int>(mss_read.verdict), mss_read.text.c_str(), mss,
                static_cast<int>(bandwidth_read.verdict), bandwidth_read.text.c_str(), bits(bandwidth),
                static_cast<int>(latency_read.verdict), latency_read.text.c_str(), bits(latency),
                rwin, mss != 0 ? module_segment_count(mss, bandwidth, latency) : 0.0, window_scale(rwin),
                usable_window(rwin), static_cast<int>(product_length), product,
                static_cast<int>(windows_level_for(bandwidth, latency, rwin)), registry_1323_options(rwin),
                linux_window_reach(linux_rmem_max(rwin)), linux_buffer_needed(rwin), linux_rmem_max(rwin), linux_wmem_max(rwin), static_cast<int>(macos_change(rwin)),
                macos_autorcvbufmax(rwin), macos_maxsockbuf(rwin), macos_maxsockbuf_fallback(rwin),
                macos_autosndbufmax(rwin), macos_least_tier_current(rwin), macos_least_tier_older(rwin), macos_least_tier_oldest(rwin),
                freebsd_recvbuf_max(rwin), freebsd_maxsockbuf(rwin), freebsd_sendbuf_max(rwin));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: cases COUNT [valid]\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    const bool only_valid = argc > 2 && std::strcmp(argv[2], "valid") == 0;
    const char* given = std::getenv("OKMIAR_SEED");
    const uint64_t seed = given ? std::strtoull(given, nullptr, 10) : std::random_device{}();
    std::fprintf(stderr, "OKMIAR_SEED=%" PRIu64 "\n", seed);
    engine random(seed);
    for (long written = 0; written < count;) {
        const auto unit = only_valid ? bandwidth_unit::kbit : static_cast<bandwidth_unit>(below(random, 3));
        const auto digits = only_valid ? grouping::spaces : static_cast<grouping>(below(random, 2));
        written += write_case(only_valid ? valid_case(random) : any_case(random), unit, digits, only_valid);
    }
    return 0;
}
