// The web page's fields: what a typed text is, and the text the console is
// to be given for it. Nothing here allocates: every text is written to the
// room the caller gives.
#include "fields.h"

#include "decimal.h"
#include "reads.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

using std::int32_t;
using std::size_t;
using std::string_view;
using std::uint32_t;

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

field_text verdict_only(field_verdict verdict)
{
    return {verdict, 0};
}

field_text with_text(field_verdict verdict, size_t length)
{
    return {verdict, static_cast<uint32_t>(length)};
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

// The console's text for a number in the field's unit.
size_t console_text(char* number, size_t length, bandwidth_unit unit, char* out)
{
    if (unit == bandwidth_unit::kbit)
        return copy(string_view(number, length), out);
    return in_kilobits(number, length, unit == bandwidth_unit::mbit ? 6 : 9, out);
}

// 1e3 or 1.46e3: the whole number it stands for, where it is one that a
// 32-bit MSS can hold the digits of.
size_t plain_whole_number(string_view field, char* digits, char* out)
{
    decimal parts = split_decimal(field, digits);
    normalise(parts, digits);
    const bool whole = parts.exponent >= 0 && static_cast<std::int64_t>(parts.count) + parts.exponent <= 10;
    return whole ? write_decimal(parts, digits, out) : 0;
}

} // namespace

field_text float_field(const char* text, uint32_t length, bandwidth_unit unit, bool commas_group, char* out)
{
    const string_view field = trimmed(string_view(text, length));
    if (field.empty())
        return verdict_only(field_verdict::empty);
    char* scratch = out + length + 64;
    const string_view number = with_decimal_point(field, commas_group, scratch);
    if (one_float(number)) {
        const size_t written = console_text(scratch, number.size(), unit, out);
        return with_text(range_verdict(string_view(out, written)), written);
    }
    const string_view plain = without_grouping(field, commas_group, out);
    if (plain.size() < field.size() && one_float(with_decimal_point(plain, commas_group, scratch)))
        return with_text(field_verdict::spaces, plain.size());
    return verdict_only(field_verdict::not_a_number);
}

float float_value(const char* text, uint32_t length)
{
    float value = 0;
    read_float(string_view(text, length), value);
    return value;
}

field_text mss_field(const char* text, uint32_t length, char* out)
{
    const string_view field = trimmed(string_view(text, length));
    if (field.empty())
        return verdict_only(field_verdict::empty);
    int32_t value = 0;
    const text_read read = read_int32(field, value);
    if (one_int32(field)) {
        if (read.failed)
            return verdict_only(field.starts_with('-') ? field_verdict::not_positive : field_verdict::too_large);
        return verdict_only(value > 0 ? field_verdict::number : field_verdict::not_positive);
    }
    const string_view rest = field.substr(read.used);
    if (!read.failed && one_float(field)) {
        if (field.find_first_of("eE") == string_view::npos)
            return verdict_only(field_verdict::not_whole);
        return with_text(field_verdict::exponent, plain_whole_number(field, out + length + 64, out));
    }
    if (rest.starts_with(',') && one_float(with_decimal_point(field, false, out)))
        return verdict_only(field_verdict::not_whole);
    const string_view plain = without_grouping(field, false, out);
    if (plain.size() < field.size() && one_int32(plain))
        return with_text(field_verdict::spaces, plain.size());
    return verdict_only(field_verdict::not_a_number);
}

int32_t mss_value(const char* text, uint32_t length)
{
    int32_t value = 0;
    read_int32(string_view(text, length), value);
    return value;
}
