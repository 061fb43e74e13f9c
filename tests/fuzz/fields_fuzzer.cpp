// Any bytes as the text of each of the page's fields: the bandwidth in all
// three units and the MSS, with the grouping of either language. Each read
// gets exactly the room the module gives it, the text and out_room(length)
// bytes behind it, so that AddressSanitizer stops any write beyond. What a
// read says is held to what it wrote:
//
//   - a console text reads again as itself, to the same float;
//   - it is the typed number with the white space around it, the grouping
//     and a decimal comma taken out, and, from Mbit/s or Gbit/s, x 1024 it
//     is the typed value x 10^6 or x 10^9, in exact decimal arithmetic;
//   - the number a spaces or exponent verdict offers, typed instead, is
//     taken as it is;
//   - a number with a unit typed after it reads as the number alone in that
//     unit, whatever the unit's list, and a unit refused is written back
//     as typed.
#include "fields.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

using std::string;
using std::string_view;

struct reading {
    field_verdict verdict;
    string text;
};

template <typename Read>
reading in_room(string_view typed, Read read)
{
    const auto length = static_cast<std::uint32_t>(typed.size());
    const std::unique_ptr<char[]> room(new char[length + out_room(length)]);
    if (length > 0)
        std::memcpy(room.get(), typed.data(), length);
    char* out = room.get() + length;
    const field_text got = read(room.get(), length, out);
    return {got.verdict, string(out, got.length)};
}

reading read_float(string_view typed, bandwidth_unit unit, grouping digits)
{
    return in_room(typed, [&](const char* text, std::uint32_t length, char* out) {
        return float_field(text, length, unit, digits, out);
    });
}

reading read_mss(string_view typed, grouping digits)
{
    return in_room(typed, [&](const char* text, std::uint32_t length, char* out) {
        return mss_field(text, length, digits, out);
    });
}

void check(bool holds, const char* what, string_view typed, const reading& got)
{
    if (holds)
        return;
    std::fprintf(stderr, "%s: \"%.*s\" gave verdict %d, text \"%s\"\n", what, static_cast<int>(typed.size()),
                 typed.data(), static_cast<int>(got.verdict), got.text.c_str());
    __builtin_trap();
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The typed number as the console is to read it, worked out on its own:
// without the white space around it, without the separators of the page's
// grouping that stand between a digit and three digits, every comma left a
// point.
string console_form(string_view typed, grouping digits)
{
    constexpr string_view white_space = " \t\n\v\f\r";
    const std::size_t first = typed.find_first_not_of(white_space);
    if (first == string_view::npos)
        return {};
    typed = typed.substr(first, typed.find_last_not_of(white_space) - first + 1);
    const auto group_at = [&](std::size_t at) {
        return at + 3 <= typed.size() && is_digit(typed[at]) && is_digit(typed[at + 1]) && is_digit(typed[at + 2]) &&
               (at + 3 == typed.size() || !is_digit(typed[at + 3]));
    };
    string form;
    for (std::size_t at = 0; at < typed.size();) {
        std::size_t separator = 0;
        if (digits == grouping::commas && typed[at] == ',')
            separator = 1;
        for (const string_view space : {" ", "\u00A0", "\u202F"})
            if (digits == grouping::spaces && typed.substr(at).starts_with(space))
                separator = space.size();
        if (separator > 0 && !form.empty() && is_digit(form.back()) && group_at(at + separator)) {
            at += separator;
            continue;
        }
        form += typed[at] == ',' ? '.' : typed[at];
        ++at;
    }
    return form;
}

// A decimal text as its sign, its digits without leading or trailing zeros
// and the power of ten behind them; false where its exponent is beyond what
// the conversion keeps exactly.
struct exact {
    bool negative = false;
    string digits;
    std::int64_t exponent = 0;
};

bool exact_value(string_view text, exact& value)
{
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        value.negative = text[at++] == '-';
    bool point = false;
    for (; at < text.size() && (is_digit(text[at]) || text[at] == '.'); ++at) {
        if (text[at] == '.')
            point = true;
        else {
            value.digits += text[at];
            value.exponent -= point;
        }
    }
    if (at < text.size()) { // e or E
        bool negative = false;
        if (++at < text.size() && (text[at] == '+' || text[at] == '-'))
            negative = text[at++] == '-';
        std::int64_t written = 0;
        for (; at < text.size(); ++at) {
            written = written * 10 + (text[at] - '0');
            if (written > 100'000'000'000)
                return false;
        }
        value.exponent += negative ? -written : written;
    }
    value.digits.erase(0, value.digits.find_first_not_of('0'));
    while (!value.digits.empty() && value.digits.back() == '0') {
        value.digits.pop_back();
        ++value.exponent;
    }
    if (value.digits.empty()) {
        value.negative = false;
        value.exponent = 0;
    }
    return true;
}

exact times(exact value, unsigned factor)
{
    unsigned carry = 0;
    for (std::size_t at = value.digits.size(); at-- > 0;) {
        carry += static_cast<unsigned>(value.digits[at] - '0') * factor;
        value.digits[at] = static_cast<char>('0' + carry % 10);
        carry /= 10;
    }
    for (; carry > 0; carry /= 10)
        value.digits.insert(value.digits.begin(), static_cast<char>('0' + carry % 10));
    while (!value.digits.empty() && value.digits.back() == '0') {
        value.digits.pop_back();
        ++value.exponent;
    }
    return value;
}

bool same(const exact& a, const exact& b)
{
    return a.negative == b.negative && a.digits == b.digits && a.exponent == b.exponent;
}

std::uint32_t float_bits(const string& text)
{
    return std::bit_cast<std::uint32_t>(float_value(text.data(), static_cast<std::uint32_t>(text.size())));
}

bool has_console_text(const reading& got)
{
    return !got.text.empty() && got.verdict != field_verdict::spaces;
}

void check_float(string_view typed, bandwidth_unit unit, grouping digits)
{
    const reading got = read_float(typed, unit, digits);
    if (got.verdict == field_verdict::spaces) {
        check(read_float(got.text, unit, digits).verdict == field_verdict::number, "spaces offer no number", typed,
              got);
        return;
    }
    if (!has_console_text(got))
        return;
    const reading again = read_float(got.text, bandwidth_unit::kbit, digits);
    check(again.verdict == got.verdict && again.text == got.text && float_bits(again.text) == float_bits(got.text),
          "console text reads otherwise", typed, got);
    const string form = console_form(typed, digits);
    if (unit == bandwidth_unit::kbit) {
        check(got.text == form, "console text is not the typed number", typed, got);
        return;
    }
    exact typed_value, console_value;
    if (!exact_value(form, typed_value) || !exact_value(got.text, console_value))
        return;
    if (!typed_value.digits.empty())
        typed_value.exponent += unit == bandwidth_unit::mbit ? 6 : 9;
    check(same(times(console_value, 1024), typed_value), "not converted exactly", typed, got);
}

reading read_unit(string_view typed, field_kind kind, bandwidth_unit unit, grouping digits)
{
    return in_room(typed, [&](const char* text, std::uint32_t length, char* out) {
        return unit_field(text, length, kind, unit, digits, out);
    });
}

// The typed text with a unit behind it, where it ends as a number does.
void check_unit(string_view typed, grouping digits)
{
    if (typed.empty() || !(is_digit(typed.back()) || typed.back() == '.'))
        return;
    const string text(typed);
    const reading alone = read_float(typed, bandwidth_unit::mbit, digits);
    const bool no_number = alone.verdict == field_verdict::empty || alone.verdict == field_verdict::not_a_number;
    const reading with = read_unit(text + "\u00A0Mbit/s", field_kind::bandwidth, bandwidth_unit::gbit, digits);
    check(with.verdict == (no_number ? field_verdict::not_a_number : alone.verdict) &&
              (no_number || with.text == alone.text),
          "a unit typed reads otherwise", typed, with);
    const reading refused = read_unit(text + " Tbit/s", field_kind::bandwidth, bandwidth_unit::kbit, digits);
    check(refused.verdict == (no_number ? field_verdict::not_a_number : field_verdict::unknown_unit) &&
              (no_number || refused.text == "Tbit/s"),
          "a unit refused is not named", typed, refused);
}

void check_mss(string_view typed, grouping digits)
{
    const reading got = read_mss(typed, digits);
    if (got.text.empty()) {
        check(got.verdict != field_verdict::exponent && got.verdict != field_verdict::spaces,
              "an offer without its number", typed, got);
        return;
    }
    check(got.verdict == field_verdict::number || got.verdict == field_verdict::exponent ||
              got.verdict == field_verdict::spaces,
          "a text with no offer", typed, got);
    const reading again = read_mss(got.text, digits);
    check(again.verdict == field_verdict::number && again.text.empty() &&
              mss_value(got.text.data(), static_cast<std::uint32_t>(got.text.size())) > 0,
          "the offered number is not taken", typed, got);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const string_view typed(reinterpret_cast<const char*>(data), size);
    for (const grouping digits : {grouping::commas, grouping::spaces}) {
        for (const bandwidth_unit unit : {bandwidth_unit::kbit, bandwidth_unit::mbit, bandwidth_unit::gbit})
            check_float(typed, unit, digits);
        check_mss(typed, digits);
        check_unit(typed, digits);
        for (const field_kind kind : {field_kind::bandwidth, field_kind::latency, field_kind::loss, field_kind::file})
            read_unit(typed, kind, bandwidth_unit::kbit, digits);
    }
    return 0;
}
