#include "reads.h"

#include "float_rounding.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <istream>
#include <streambuf>
#include <system_error>

// Both overloads of each read feed the same scan one character at a time,
// so that a stream and a piece of text take exactly the same characters.
// The scans know nothing of streams: the page built from this file calls
// only the text overloads and links no iostreams.

namespace {

// The white space of the "C" locale: tab, line feed, vertical tab, form
// feed, carriage return and space.
bool is_white_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// An int32 read so far.
struct int32_scan {
    enum { start, sign, digits } at = start;
    bool negative = false;
    bool too_big = false;
    std::uint32_t magnitude = 0;
};

// Takes c if it continues the number; returns whether it did.
bool take(int32_scan& scan, char c)
{
    if (is_digit(c)) {
        const auto digit = static_cast<std::uint32_t>(c - '0');
        const std::uint32_t limit = scan.negative ? 0x80000000u : 0x7FFFFFFFu;
        // Once too big, the rest of the digits are only consumed.
        if (scan.too_big || scan.magnitude > (limit - digit) / 10)
            scan.too_big = true;
        else
            scan.magnitude = scan.magnitude * 10 + digit;
        scan.at = int32_scan::digits;
        return true;
    }
    if (scan.at == int32_scan::start && (c == '+' || c == '-')) {
        scan.negative = c == '-';
        scan.at = int32_scan::sign;
        return true;
    }
    return false;
}

// Sets the value if the text taken is an int32; returns whether it failed.
bool finish(const int32_scan& scan, std::int32_t& value)
{
    if (scan.at != int32_scan::digits || scan.too_big)
        return true;
    value = static_cast<std::int32_t>(scan.negative ? 0u - scan.magnitude : scan.magnitude);
    return false;
}

// Halfway points between floats have at most 113 significant digits. With
// 120 kept, and a 1 after them standing for any nonzero digit dropped, the
// rounding comes out as it would for the whole text.
constexpr int kept_digits = 120;

// Past this the written exponent only says "huge"; it keeps the sum with
// the point's position far from overflow.
constexpr std::int64_t exponent_cap = 100'000'000'000'000'000;

// A float read so far. Its value is 0.DIGITS x 10^(point + exponent), the
// digits starting at the first nonzero one.
struct float_scan {
    enum { start, sign, point_only, integer, fraction, exponent_start, exponent_sign, exponent_digits } at = start;
    bool negative = false;
    bool exponent_negative = false;
    bool dropped = false; // a nonzero digit beyond the kept ones
    int count = 0;
    std::int64_t point = 0;
    std::int64_t exponent = 0;
    char digits[kept_digits];
};

// A digit of the number itself. Leading zeros only move the point.
void add_digit(float_scan& scan, char c, bool before_point)
{
    if (scan.count == 0 && c == '0') {
        if (!before_point)
            --scan.point;
        return;
    }
    if (before_point)
        ++scan.point;
    if (scan.count < kept_digits)
        scan.digits[scan.count++] = c;
    else if (c != '0')
        scan.dropped = true;
}

void add_exponent_digit(float_scan& scan, char c)
{
    if (scan.exponent < exponent_cap)
        scan.exponent = scan.exponent * 10 + (c - '0');
}

// Takes c if it continues the number; returns whether it did. An exponent
// starts only after a digit of the number.
bool take(float_scan& scan, char c)
{
    switch (scan.at) {
    case float_scan::start:
        if (c == '+' || c == '-') {
            scan.negative = c == '-';
            scan.at = float_scan::sign;
            return true;
        }
        [[fallthrough]];
    case float_scan::sign:
        if (c == '.') {
            scan.at = float_scan::point_only;
            return true;
        }
        [[fallthrough]];
    case float_scan::integer:
        if (is_digit(c)) {
            add_digit(scan, c, true);
            scan.at = float_scan::integer;
            return true;
        }
        if (scan.at != float_scan::integer)
            return false;
        if (c == '.') {
            scan.at = float_scan::fraction;
            return true;
        }
        break;
    case float_scan::point_only:
    case float_scan::fraction:
        if (is_digit(c)) {
            add_digit(scan, c, false);
            scan.at = float_scan::fraction;
            return true;
        }
        if (scan.at == float_scan::point_only)
            return false;
        break;
    case float_scan::exponent_start:
        if (c == '+' || c == '-') {
            scan.exponent_negative = c == '-';
            scan.at = float_scan::exponent_sign;
            return true;
        }
        [[fallthrough]];
    case float_scan::exponent_sign:
    case float_scan::exponent_digits:
        if (!is_digit(c))
            return false;
        add_exponent_digit(scan, c);
        scan.at = float_scan::exponent_digits;
        return true;
    }
    // After a digit of the number: an e may start the exponent.
    if (c != 'e' && c != 'E')
        return false;
    scan.at = float_scan::exponent_start;
    return true;
}

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
// Writes n, at most 999 in size, after text; returns the end.
char* write_small(char* text, int n)
{
    if (n < 0) {
        *text++ = '-';
        n = -n;
    }
    if (n >= 100)
        *text++ = static_cast<char>('0' + n / 100);
    if (n >= 10)
        *text++ = static_cast<char>('0' + n / 10 % 10);
    *text++ = static_cast<char>('0' + n % 10);
    return text;
}
#endif

// 0.DIGITS x 10^exponent, the first digit nonzero, rounded once to the
// nearest float, ties to even. Beyond the float range it gives the largest
// float and false.
bool round_to_float(const float_scan& scan, std::int64_t exponent, float& value)
{
    char digits[kept_digits + 1];
    std::copy(scan.digits, scan.digits + scan.count, digits);
    int count = scan.count;
    if (scan.dropped)
        digits[count++] = '1';
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    if (bool fits = true; float_rounding::decided_by_exponent(exponent, value, fits))
        return fits;
    // The digits as a whole number and a power of ten, with no decimal
    // point, which a locale could change.
    char text[kept_digits + 1 + 6];
    char* end = std::copy(digits, digits + count, text);
    *end++ = 'e';
    end = write_small(end, static_cast<int>(exponent - count));
    const std::from_chars_result read = std::from_chars(text, end, value);
    if (read.ec == std::errc::result_out_of_range) {
        value = exponent > 0 ? FLT_MAX : 0;
        return exponent <= 0;
    }
    return true;
#else
    return float_rounding::to_float(digits, count, exponent, value);
#endif
}

// Sets the value from the text taken; returns whether the read failed.
bool finish(const float_scan& scan, float& value)
{
    if (scan.at != float_scan::integer && scan.at != float_scan::fraction
        && scan.at != float_scan::exponent_digits) {
        value = 0;
        return true;
    }
    bool fits = true;
    if (scan.count == 0)
        value = 0;
    else
        fits = round_to_float(scan, scan.point + (scan.exponent_negative ? -scan.exponent : scan.exponent), value);
    if (scan.negative)
        value = -value;
    return !fits;
}

template <typename Scan, typename Value>
text_read read_text(std::string_view text, Value& value)
{
    std::size_t at = 0;
    while (at < text.size() && is_white_space(text[at]))
        ++at;
    if (at == text.size())
        return {at, true};
    Scan scan;
    while (at < text.size() && take(scan, text[at]))
        ++at;
    return {at, finish(scan, value)};
}

// The characters come straight from the stream buffer: each peek() or get()
// would build a sentry of its own. The end of the input is looked for only
// once, since on a terminal a second look waits for more typing.
template <typename Scan, typename Value>
void read_stream(std::istream& in, Value& value)
{
    using traits = std::istream::traits_type;
    const std::istream::sentry ready(in, true);
    if (!ready)
        return;
    std::streambuf& buffer = *in.rdbuf();
    traits::int_type c = buffer.sgetc();
    while (!traits::eq_int_type(c, traits::eof()) && is_white_space(traits::to_char_type(c)))
        c = buffer.snextc();
    if (traits::eq_int_type(c, traits::eof())) {
        in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
        return;
    }
    Scan scan;
    while (!traits::eq_int_type(c, traits::eof()) && take(scan, traits::to_char_type(c)))
        c = buffer.snextc();
    std::ios_base::iostate state = std::ios_base::goodbit;
    if (traits::eq_int_type(c, traits::eof()))
        state |= std::ios_base::eofbit;
    if (finish(scan, value))
        state |= std::ios_base::failbit;
    if (state != std::ios_base::goodbit)
        in.setstate(state);
}

} // namespace

void read_int32(std::istream& in, std::int32_t& value)
{
    read_stream<int32_scan>(in, value);
}

void read_float(std::istream& in, float& value)
{
    read_stream<float_scan>(in, value);
}

text_read read_int32(std::string_view text, std::int32_t& value)
{
    return read_text<int32_scan>(text, value);
}

text_read read_float(std::string_view text, float& value)
{
    return read_text<float_scan>(text, value);
}
