// The web page's entry points, compiled to WebAssembly (a reactor module with
// no imports) and, for the tests, natively.
#include "web.h"

#include "reads.h"
#include "rwin.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#ifdef __wasm__
#define EXPORTED(name) __attribute__((export_name(name)))
#else
#define EXPORTED(name)
#endif

namespace {

using std::int32_t;
using std::int64_t;
using std::uint32_t;

// The same white space as the reads skip.
constexpr std::string_view white_space = " \t\n\v\f\r";

bool blank(std::string_view text)
{
    return text.find_first_not_of(white_space) == std::string_view::npos;
}

// A read that succeeded but left more than white space: the field holds
// something besides one number. A comma or a point right after the number
// is a decimal fraction written another way.
field_verdict after_number(std::string_view rest, bool whole)
{
    if (blank(rest))
        return field_verdict::number;
    const char next = rest.front();
    if (whole && (next == '.' || next == ',' || next == 'e' || next == 'E'))
        return field_verdict::not_whole;
    if (!whole && next == ',')
        return field_verdict::decimal_comma;
    return field_verdict::not_a_number;
}

bool starts_negative(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(white_space);
    return first != std::string_view::npos && text[first] == '-';
}

} // namespace

EXPORTED("mss_verdict") field_verdict mss_verdict(const char* text, uint32_t length)
{
    const std::string_view field(text, length);
    if (blank(field))
        return field_verdict::empty;
    int32_t value = 0;
    const text_read read = read_int32(field, value);
    const std::string_view taken = field.substr(0, read.used);
    if (read.failed) {
        // Digits taken and still a failure: beyond 32 bits.
        if (taken.find_first_of("0123456789") == std::string_view::npos)
            return field_verdict::not_a_number;
        return starts_negative(field) ? field_verdict::not_positive : field_verdict::too_large;
    }
    const field_verdict verdict = after_number(field.substr(read.used), true);
    if (verdict == field_verdict::number && value <= 0)
        return field_verdict::not_positive;
    return verdict;
}

EXPORTED("mss_value") int32_t mss_value(const char* text, uint32_t length)
{
    int32_t value = 0;
    read_int32(std::string_view(text, length), value);
    return value;
}

EXPORTED("float_verdict") field_verdict float_verdict(const char* text, uint32_t length)
{
    const std::string_view field(text, length);
    if (blank(field))
        return field_verdict::empty;
    float value = 0;
    const text_read read = read_float(field, value);
    if (read.failed) {
        // Beyond the float range the value is the largest float of its sign.
        if (value > 0)
            return field_verdict::too_large;
        if (value < 0)
            return field_verdict::not_positive;
        return field.substr(read.used).starts_with(',') ? field_verdict::decimal_comma
                                                          : field_verdict::not_a_number;
    }
    const field_verdict verdict = after_number(field.substr(read.used), false);
    // A value too small for a float reads as 0: nothing to compute with.
    if (verdict == field_verdict::number && !(value > 0))
        return field_verdict::not_positive;
    return verdict;
}

EXPORTED("float_value") float float_value(const char* text, uint32_t length)
{
    float value = 0;
    read_float(std::string_view(text, length), value);
    return value;
}

EXPORTED("window") int32_t window(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    return compute_rwin(mss, bandwidth_kbit, latency_ms);
}

EXPORTED("segment_count") int32_t segment_count(int32_t mss, int32_t window)
{
    if (window == std::numeric_limits<int32_t>::max())
        return -1;
    return window / mss;
}

EXPORTED("bdp_bytes") double bdp_bytes(float bandwidth_kbit, float latency_ms)
{
    return double{bandwidth_kbit} * 1024 / 8 * latency_ms / 1000;
}

EXPORTED("window_scale") int32_t window_scale(int32_t window)
{
    int32_t shift = 0;
    while (shift < 15 && (int64_t{65535} << shift) < window)
        ++shift;
    return shift;
}

EXPORTED("tcp_rmem_max") int32_t tcp_rmem_max(int32_t window)
{
    const int64_t linux_default = 6291456;
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{window} * 2, linux_default,
                                                    std::numeric_limits<int32_t>::max()));
}

#ifdef __wasm__
// Where the page puts a field's text: past everything else in the module's
// memory, which grows to hold a text of any length. Nothing in the module
// allocates, so that space is free.
extern "C" char __heap_base;

EXPORTED("text_space") char* text_space(uint32_t length)
{
    constexpr std::size_t page = 65536;
    const std::size_t end = reinterpret_cast<std::size_t>(&__heap_base) + length;
    const std::size_t have = __builtin_wasm_memory_size(0) * page;
    if (end > have && __builtin_wasm_memory_grow(0, (end - have + page - 1) / page) == static_cast<std::size_t>(-1))
        return nullptr;
    return &__heap_base;
}
#endif
