// The web page's entry points, compiled to WebAssembly (a reactor module with
// no imports) and, for the tests, natively. Nothing here allocates: every
// text is written to the room the page gives behind the field's text.
#include "web.h"

#include "reads.h"
#include "rwin.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
using std::size_t;
using std::string_view;
using std::uint32_t;
using std::uint64_t;

// The same white space as the reads skip.
constexpr string_view white_space = " \t\n\v\f\r";

string_view trimmed(string_view text)
{
    const size_t first = text.find_first_not_of(white_space);
    if (first == string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(white_space) - first + 1);
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

size_t copy(string_view text, char* out)
{
    std::memcpy(out, text.data(), text.size());
    return text.size();
}

// Whether the reads take the whole text as one number, within its type's
// range or beyond it.
bool one_float(string_view text)
{
    float value = 0;
    const text_read read = read_float(text, value);
    return read.used == text.size() && (!read.failed || value != 0);
}

bool one_int32(string_view text)
{
    int32_t value = 0;
    const text_read read = read_int32(text, value);
    return read.used == text.size() && (!read.failed || text.find_first_of("0123456789") != string_view::npos);
}

// Three digits and then no digit: the group that follows a separator.
bool group_follows(string_view text)
{
    return text.size() >= 3 && is_digit(text[0]) && is_digit(text[1]) && is_digit(text[2]) &&
           (text.size() == 3 || !is_digit(text[3]));
}

// Writes the text with its first comma as the point, when that makes it one
// number; else the text as it is. A comma followed by three digits groups
// thousands where commas_group says so.
string_view with_decimal_point(string_view text, bool commas_group, char* out)
{
    const size_t comma = text.find(',');
    const string_view written(out, copy(text, out));
    if (comma == string_view::npos)
        return written;
    if (commas_group && group_follows(text.substr(comma + 1)))
        return written;
    out[comma] = '.';
    if (one_float(written))
        return written;
    out[comma] = ',';
    return written;
}

// Characters that a person does not see, or sees as a space: UTF-8 of the
// zero-width space, the word joiner, the byte order mark and the soft
// hyphen, and of the no-break, figure, thin and narrow no-break spaces.
constexpr string_view invisible[] = {"\u200B", "\u2060", "\uFEFF", "\u00AD"};
constexpr string_view spaces[] = {" ", "\u00A0", "\u2007", "\u2009", "\u202F"};

size_t starts_with_any(string_view text, const auto& set)
{
    for (const string_view item : set)
        if (text.starts_with(item))
            return item.size();
    return 0;
}

// Writes the text without invisible characters, without spaces (and, where
// commas group, commas) between groups of digits, and without the Unicode
// spaces at either end; returns what is left.
string_view without_grouping(string_view text, bool commas_group, char* out)
{
    size_t length = 0;
    for (size_t at = 0; at < text.size();) {
        const string_view rest = text.substr(at);
        if (const size_t skip = starts_with_any(rest, invisible)) {
            at += skip;
            continue;
        }
        size_t separator = starts_with_any(rest, spaces);
        if (commas_group && rest.front() == ',')
            separator = 1;
        const bool between = length > 0 && is_digit(out[length - 1]) && group_follows(rest.substr(separator));
        const bool at_edge = separator > 1 && (length == 0 || rest.size() == separator);
        if (separator > 0 && (between || at_edge)) {
            at += separator;
            continue;
        }
        out[length++] = text[at++];
    }
    return {out, length};
}

// A number text as a digit string D and a power of ten: D x 10^exponent,
// D without leading zeros.
struct decimal {
    bool negative;
    size_t count;
    int64_t exponent;
};

// Any written exponent beyond this only says "huge" or "tiny".
constexpr int64_t exponent_cap = 1'000'000'000'000;

// Splits a text that the float read takes whole; its digits go to digits,
// which may be the text itself, since no digit lands after its own place.
decimal split(string_view number, char* digits)
{
    decimal parts{false, 0, 0};
    size_t at = 0;
    if (number[at] == '+' || number[at] == '-')
        parts.negative = number[at++] == '-';
    bool point = false;
    for (; at < number.size() && (is_digit(number[at]) || number[at] == '.'); ++at) {
        if (number[at] == '.') {
            point = true;
            continue;
        }
        if (parts.count > 0 || number[at] != '0')
            digits[parts.count++] = number[at];
        parts.exponent -= point;
    }
    if (at < number.size()) {
        ++at; // e or E
        bool negative = false;
        if (number[at] == '+' || number[at] == '-')
            negative = number[at++] == '-';
        int64_t written = 0;
        for (; at < number.size(); ++at)
            written = std::min(written * 10 + (number[at] - '0'), exponent_cap);
        parts.exponent += negative ? -written : written;
    }
    return parts;
}

// Multiplies D by 5^10 = 9765625 in place; digits has room for 7 more.
// Written from the last digit back, each digit is read before its place is
// written.
void times_5_to_10(decimal& number, char* digits)
{
    uint64_t carry = 0;
    for (size_t at = number.count; at-- > 0;) {
        const uint64_t product = static_cast<uint64_t>(digits[at] - '0') * 9765625 + carry;
        digits[at + 7] = static_cast<char>('0' + product % 10);
        carry = product / 10;
    }
    for (size_t at = 7; at-- > 0; carry /= 10)
        digits[at] = static_cast<char>('0' + carry % 10);
    number.count += 7;
}

void normalise(decimal& number, char*& digits)
{
    while (number.count > 0 && digits[0] == '0') {
        ++digits;
        --number.count;
    }
    while (number.count > 0 && digits[number.count - 1] == '0') {
        --number.count;
        ++number.exponent;
    }
}

// Plain decimals up to this many zeros of padding; beyond, an exponent.
constexpr int64_t plain_zeros = 24;

// Writes D x 10^exponent as a decimal text the console reads.
size_t write(decimal number, const char* digits, char* out)
{
    size_t length = 0;
    const auto put = [&](char c) { out[length++] = c; };
    const auto put_digits = [&](size_t from, size_t to) {
        std::memmove(out + length, digits + from, to - from);
        length += to - from;
    };
    if (number.count == 0) {
        put('0');
        return length;
    }
    if (number.negative)
        put('-');
    const int64_t before_point = static_cast<int64_t>(number.count) + number.exponent;
    if (number.exponent >= 0 && number.exponent <= plain_zeros) {
        put_digits(0, number.count);
        for (int64_t zero = 0; zero < number.exponent; ++zero)
            put('0');
    } else if (number.exponent < 0 && before_point > 0) {
        put_digits(0, static_cast<size_t>(before_point));
        put('.');
        put_digits(static_cast<size_t>(before_point), number.count);
    } else if (number.exponent < 0 && -before_point <= plain_zeros) {
        put('0');
        put('.');
        for (int64_t zero = 0; zero < -before_point; ++zero)
            put('0');
        put_digits(0, number.count);
    } else {
        put_digits(0, 1);
        if (number.count > 1) {
            put('.');
            put_digits(1, number.count);
        }
        put('e');
        int64_t power = before_point - 1;
        if (power < 0) {
            put('-');
            power = -power;
        }
        char reversed[24];
        size_t places = 0;
        do
            reversed[places++] = static_cast<char>('0' + power % 10);
        while ((power /= 10) > 0);
        while (places > 0)
            put(reversed[--places]);
    }
    return length;
}

// A bandwidth in Mbit/s or Gbit/s in kbit/s: x 10^6 / 2^10 and x 10^9 / 2^10
// are x 5^10 x 10^-4 and x 5^10 x 10^-1, so the result is a finite decimal.
// The number's own bytes become its digits, with room for 7 more behind.
size_t in_kbit(char* number, size_t length, bandwidth_unit unit, char* out)
{
    char* digits = number;
    decimal parts = split(string_view(number, length), digits);
    times_5_to_10(parts, digits);
    parts.exponent += unit == bandwidth_unit::mbit ? -4 : -1;
    normalise(parts, digits);
    return write(parts, digits, out);
}

// Whether the mantissa of a number text has a digit other than 0.
bool nonzero_mantissa(string_view number)
{
    for (const char c : number) {
        if (c == 'e' || c == 'E')
            break;
        if (c >= '1' && c <= '9')
            return true;
    }
    return false;
}

field_verdict range_verdict(string_view number)
{
    float value = 0;
    const text_read read = read_float(number, value);
    if (value > 0)
        return read.failed ? field_verdict::too_large : field_verdict::number;
    const bool negative = number.starts_with('-');
    return !negative && value == 0 && nonzero_mantissa(number) ? field_verdict::too_small
                                                               : field_verdict::not_positive;
}

} // namespace

EXPORTED("float_field")
int32_t float_field(const char* text, uint32_t length, bandwidth_unit unit, bool commas_group, char* out)
{
    const string_view field = trimmed(string_view(text, length));
    if (field.empty())
        return packed(field_verdict::empty, 0);
    char* scratch = out + length + 64;
    const string_view number = with_decimal_point(field, commas_group, scratch);
    if (one_float(number)) {
        const size_t written = unit == bandwidth_unit::kbit ? copy(number, out)
                                                            : in_kbit(scratch, number.size(), unit, out);
        return packed(range_verdict(string_view(out, written)), static_cast<uint32_t>(written));
    }
    const string_view plain = without_grouping(field, commas_group, out);
    if (plain.size() < field.size() && one_float(with_decimal_point(plain, commas_group, scratch)))
        return packed(field_verdict::spaces, static_cast<uint32_t>(plain.size()));
    return packed(field_verdict::not_a_number, 0);
}

EXPORTED("float_value") float float_value(const char* text, uint32_t length)
{
    float value = 0;
    read_float(string_view(text, length), value);
    return value;
}

EXPORTED("mss_field") int32_t mss_field(const char* text, uint32_t length, char* out)
{
    const string_view field = trimmed(string_view(text, length));
    if (field.empty())
        return packed(field_verdict::empty, 0);
    int32_t value = 0;
    const text_read read = read_int32(field, value);
    if (one_int32(field)) {
        if (read.failed)
            return packed(field.starts_with('-') ? field_verdict::not_positive : field_verdict::too_large, 0);
        return packed(value > 0 ? field_verdict::number : field_verdict::not_positive, 0);
    }
    const string_view rest = field.substr(read.used);
    if (!read.failed && one_float(field)) {
        if (field.find_first_of("eE") == string_view::npos)
            return packed(field_verdict::not_whole, 0);
        // 1e3 or 1.46e3: the whole number it stands for, where it is one.
        char* digits = out + length + 64;
        decimal parts = split(field, digits);
        normalise(parts, digits);
        const bool whole = parts.exponent >= 0 && parts.count + parts.exponent <= 10;
        return packed(field_verdict::exponent, whole ? static_cast<uint32_t>(write(parts, digits, out)) : 0);
    }
    if (rest.starts_with(',') && one_float(with_decimal_point(field, false, out)))
        return packed(field_verdict::not_whole, 0);
    const string_view plain = without_grouping(field, false, out);
    if (plain.size() < field.size() && one_int32(plain))
        return packed(field_verdict::spaces, static_cast<uint32_t>(plain.size()));
    return packed(field_verdict::not_a_number, 0);
}

EXPORTED("mss_value") int32_t mss_value(const char* text, uint32_t length)
{
    int32_t value = 0;
    read_int32(string_view(text, length), value);
    return value;
}

EXPORTED("window") int32_t window(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    return compute_rwin(mss, bandwidth_kbit, latency_ms);
}

EXPORTED("segment_count") double segment_count(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    return static_cast<double>(compute_segment_count(mss, bandwidth_kbit, latency_ms));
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

EXPORTED("usable_window") int32_t usable_window(int32_t window)
{
    return std::min(window, largest_window);
}

EXPORTED("autotuning_level") int32_t autotuning_level(int32_t window)
{
    // The scale shift that each level allows, from disabled to experimental.
    constexpr int32_t shifts[] = {0, 2, 4, 8, 14};
    int32_t level = 0;
    while (level < 5 && (int64_t{65535} << shifts[level]) < window)
        ++level;
    return level;
}

EXPORTED("receive_buffer_max") int32_t receive_buffer_max(int32_t window, int32_t usual_default)
{
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{window} * 2, usual_default,
                                                    std::numeric_limits<int32_t>::max()));
}

#ifdef __wasm__
// Where the page puts a field's text, with the room behind it that the
// fields' functions write to: past everything else in the module's memory,
// which grows as needed. Nothing in the module allocates, so that space is
// free.
extern "C" char __heap_base;

EXPORTED("text_space") char* text_space(uint32_t length)
{
    constexpr std::size_t page = 65536;
    const std::size_t end = reinterpret_cast<std::size_t>(&__heap_base) + 3 * std::size_t{length} + 128;
    const std::size_t have = __builtin_wasm_memory_size(0) * page;
    if (end > have && __builtin_wasm_memory_grow(0, (end - have + page - 1) / page) == static_cast<std::size_t>(-1))
        return nullptr;
    return &__heap_base;
}
#endif
