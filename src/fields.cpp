// The web page's fields: what a typed text is, and the text the console is
// to be given for it. Nothing here allocates: every text is written to the
// room the caller gives.
#include "fields.h"

#include "decimal.h"
#include "reads.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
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
        return text.substr(0, 0);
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
// number; else the text as it is. In English a comma groups thousands
// instead where three digits follow it, or where the number's commas have
// grouped: one comma never does both.
string_view with_decimal_point(string_view text, grouping digits, bool grouped, char* out)
{
    const size_t comma = text.find(',');
    const string_view written(out, copy(text, out));
    if (comma == string_view::npos)
        return written;
    if (digits == grouping::commas && (grouped || group_follows(text.substr(comma + 1))))
        return written;
    out[comma] = '.';
    if (one_float(written))
        return written;
    out[comma] = ',';
    return written;
}

size_t starts_with_any(string_view text, std::span<const string_view> set)
{
    for (const string_view item : set)
        if (text.starts_with(item))
            return item.size();
    return 0;
}

// Characters that a person sees as a space, in UTF-8: the space, the
// no-break and narrow no-break spaces, which group digits in Polish, and the
// figure and thin spaces, which only look as if they did.
constexpr string_view spaces[] = {" ", "\u00A0", "\u202F", "\u2007", "\u2009"};

size_t separator_at(string_view text, grouping digits)
{
    if (digits == grouping::commas)
        return text.starts_with(',') ? 1 : 0;
    return starts_with_any(text, std::span(spaces).first(3));
}

// 1 000 000 or 1,000,000 after an optional sign, grouped as the page's
// language groups: a first group of one to three digits, not starting with
// 0, then separators each followed by three digits. Writes the text without
// those separators; returns the text as it is where it does not start so.
string_view without_page_grouping(string_view text, grouping digits, char* out)
{
    const size_t first = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
    size_t at = first;
    while (at < text.size() && is_digit(text[at]))
        ++at;
    if (at == first || at - first > 3 || text[first] == '0')
        return text;
    size_t length = copy(text.substr(0, at), out);
    for (size_t separator = 0; (separator = separator_at(text.substr(at), digits)) > 0 &&
                               group_follows(text.substr(at + separator));
         at += separator + 3)
        length += copy(text.substr(at + separator, 3), out + length);
    return {out, length + copy(text.substr(at), out + length)};
}

// The field as the console is to read it, written to scratch: without the
// page language's grouping, with a decimal comma as the point.
string_view page_number(string_view field, grouping digits, char* out, char* scratch)
{
    const string_view ungrouped = without_page_grouping(field, digits, out);
    return with_decimal_point(ungrouped, digits, ungrouped.size() < field.size(), scratch);
}

// Characters that a person does not see: UTF-8 of the zero-width space, the
// word joiner, the byte order mark and the soft hyphen.
constexpr string_view invisible[] = {"\u200B", "\u2060", "\uFEFF", "\u00AD"};

// Writes the text without invisible characters, without spaces (and, in
// English, commas) between a digit and a group of three, and without the
// Unicode spaces at either end; returns what is left.
string_view without_grouping(string_view text, grouping digits, char* out)
{
    size_t length = 0;
    for (size_t at = 0; at < text.size();) {
        const string_view rest = text.substr(at);
        if (const size_t skip = starts_with_any(rest, invisible)) {
            at += skip;
            continue;
        }
        size_t separator = starts_with_any(rest, spaces);
        if (digits == grouping::commas && rest.front() == ',')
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

// The text as without_grouping writes it, and without the white space that
// an invisible character hid at its edge.
string_view plain_text(string_view field, grouping digits, char* out)
{
    const string_view plain = trimmed(without_grouping(field, digits, out));
    std::memmove(out, plain.data(), plain.size());
    return {out, plain.size()};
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

// The verdict of a number in the field's unit, its console text written to
// out; the number's own bytes are used up.
field_text console_reading(char* number, size_t length, bandwidth_unit unit, char* out)
{
    size_t written = length;
    constexpr int powers_of_ten[] = {0, 6, 9, 0};
    if (unit == bandwidth_unit::kbit)
        copy(string_view(number, length), out);
    else
        written = in_kilobits(number, length, powers_of_ten[static_cast<int>(unit)], out);
    return with_text(range_verdict(string_view(out, written)), written);
}

// The verdict of a text that the int read takes whole.
field_verdict whole_verdict(string_view number)
{
    int32_t value = 0;
    if (read_int32(number, value).failed)
        return number.starts_with('-') ? field_verdict::not_positive : field_verdict::too_large;
    return value > 0 ? field_verdict::number : field_verdict::not_positive;
}

// 1e3 or 1.46e3 is the whole number it stands for, written plainly to out,
// and gets that number's verdict: 0e5 and -1e3 are not above 0, 3e9 is too
// large, 1.5e0 is not whole. A 32-bit int has at most 10 digits.
field_text exponent_reading(string_view number, char* digits, char* out)
{
    decimal parts = split_decimal(number, digits);
    normalise(parts, digits);
    if (parts.count > 0 && parts.exponent < 0)
        return verdict_only(field_verdict::not_whole);
    if (parts.count == 0 || parts.negative)
        return verdict_only(field_verdict::not_positive);
    if (static_cast<std::int64_t>(parts.count) + parts.exponent > 10)
        return verdict_only(field_verdict::too_large);
    const size_t written = write_decimal(parts, digits, out);
    const field_verdict verdict = whole_verdict(string_view(out, written));
    return verdict == field_verdict::number ? with_text(field_verdict::exponent, written) : verdict_only(verdict);
}

// A number of bytes, its grouping dropped: whole, with a fraction (or a
// decimal comma) or an exponent, or no number at all.
field_text whole_reading(string_view number, char* scratch, char* out)
{
    if (one_int32(number))
        return verdict_only(whole_verdict(number));
    if (one_float(number)) {
        if (number.find_first_of("eE") == string_view::npos)
            return verdict_only(field_verdict::not_whole);
        return exponent_reading(number, scratch, out);
    }
    int32_t value = 0;
    const string_view rest = number.substr(read_int32(number, value).used);
    if (rest.starts_with(',') && one_float(with_decimal_point(number, grouping::spaces, false, scratch)))
        return verdict_only(field_verdict::not_whole);
    return verdict_only(field_verdict::not_a_number);
}

// A unit typed after the number: its letters in ASCII, compared whatever
// their case where the case says nothing.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool unit_character(char c)
{
    return (lower(c) >= 'a' && lower(c) <= 'z') || c == '/' || c == '%';
}

// Whether text starts with word, whatever the case of either.
size_t starts_with_word(string_view text, string_view word)
{
    if (text.size() < word.size())
        return 0;
    for (size_t at = 0; at < word.size(); ++at)
        if (lower(text[at]) != lower(word[at]))
            return 0;
    return word.size();
}

// The text without the white space and the spaces of the spaces list at its
// end.
string_view without_trailing_spaces(string_view text)
{
    for (size_t cut = 1; cut > 0; text.remove_suffix(cut)) {
        cut = !text.empty() && white_space.find(text.back()) != string_view::npos;
        for (const string_view space : spaces)
            if (text.ends_with(space))
                cut = space.size();
    }
    return text;
}

// The field as its number and the unit after it: the letters, slashes and
// percent signs that end it, after the number's last character or spaces.
// An e straight after the number is its exponent, not a unit.
struct number_and_unit {
    string_view number, unit;
};

number_and_unit split_unit(string_view field)
{
    field = without_trailing_spaces(field);
    size_t at = field.size();
    while (at > 0 && unit_character(field[at - 1]))
        --at;
    const string_view number = without_trailing_spaces(field.substr(0, at));
    if (at == field.size() || (number.size() == at && lower(field[at]) == 'e'))
        return {field, {}};
    return {number, field.substr(at)};
}

constexpr int32_t no_unit = -1;
constexpr int32_t not_taken = -2;
constexpr int32_t bytes_per_second = -3;

int32_t bandwidth_unit_of(string_view unit)
{
    int32_t prefix = static_cast<int32_t>(bandwidth_unit::bit);
    constexpr string_view prefixes = "kmg";
    if (const size_t at = prefixes.find(lower(unit[0])); at != string_view::npos) {
        prefix = static_cast<int32_t>(at);
        unit.remove_prefix(1);
        if (unit.empty())
            return prefix;
    }
    const bool bytes = unit[0] == 'B' && !starts_with_word(unit, "bit");
    size_t letters = starts_with_word(unit, "bits");
    letters = letters ? letters : starts_with_word(unit, "bit");
    letters = letters ? letters : size_t{lower(unit[0]) == 'b'};
    const string_view per = unit.substr(letters);
    if (letters == 0 || !(per.empty() || starts_with_word(per, "/s") == per.size() ||
                          starts_with_word(per, "ps") == per.size()))
        return not_taken;
    return bytes ? bytes_per_second : prefix;
}

// B, then kB to TB, then KiB to TiB.
int32_t file_unit_of(string_view unit)
{
    constexpr string_view prefixes = "kmgt";
    const size_t prefix = prefixes.find(lower(unit[0]));
    if (prefix != string_view::npos)
        unit.remove_prefix(1);
    const bool binary = prefix != string_view::npos && !unit.empty() && lower(unit[0]) == 'i';
    if (binary)
        unit.remove_prefix(1);
    if (unit.size() != 1 || lower(unit[0]) != 'b')
        return not_taken;
    return prefix == string_view::npos ? 0 : static_cast<int32_t>(prefix) + (binary ? 5 : 1);
}

int32_t unit_of(string_view unit, field_kind kind)
{
    if (unit.empty())
        return no_unit;
    switch (kind) {
    case field_kind::bandwidth:
        return bandwidth_unit_of(unit);
    case field_kind::latency:
        return starts_with_word(unit, "ms") == unit.size() ? 0 : not_taken;
    case field_kind::loss:
        return unit == "%" ? 0 : not_taken;
    case field_kind::file:
        return file_unit_of(unit);
    }
    return not_taken;
}

} // namespace

field_text float_field(const char* text, uint32_t length, bandwidth_unit unit, grouping digits, char* out)
{
    const string_view field = trimmed(string_view(text, length));
    if (field.empty())
        return verdict_only(field_verdict::empty);
    char* scratch = out + length + 64;
    string_view number = page_number(field, digits, out, scratch);
    const bool spaced = !one_float(number);
    if (spaced) {
        const string_view plain = plain_text(field, digits, out);
        number = with_decimal_point(plain, digits, false, scratch);
        if (plain.size() == field.size() || !one_float(number))
            return verdict_only(field_verdict::not_a_number);
    }
    const field_text reading = console_reading(scratch, number.size(), unit, out);
    if (!spaced)
        return reading;
    // Spaces are all that is wrong only with a number that would be taken.
    if (reading.verdict != field_verdict::number)
        return verdict_only(reading.verdict);
    return with_text(field_verdict::spaces, plain_text(field, digits, out).size());
}

float float_value(const char* text, uint32_t length)
{
    float value = 0;
    read_float(string_view(text, length), value);
    return value;
}

field_text mss_field(const char* text, uint32_t length, grouping digits, char* out)
{
    const string_view field = trimmed(string_view(text, length));
    if (field.empty())
        return verdict_only(field_verdict::empty);
    const string_view number = without_page_grouping(field, digits, out);
    const field_text reading = whole_reading(number, out + length + 64, out);
    if (reading.verdict == field_verdict::number && number.size() < field.size())
        return with_text(field_verdict::number, number.size());
    if (reading.verdict != field_verdict::not_a_number)
        return reading;
    const string_view plain = plain_text(field, digits, out);
    if (plain.size() == field.size() || !one_int32(plain))
        return verdict_only(field_verdict::not_a_number);
    const field_verdict verdict = whole_verdict(plain);
    return verdict == field_verdict::number ? with_text(field_verdict::spaces, plain.size()) : verdict_only(verdict);
}

int32_t mss_value(const char* text, uint32_t length)
{
    int32_t value = 0;
    read_int32(string_view(text, length), value);
    return value;
}

int32_t typed_unit(const char* text, uint32_t length, field_kind kind)
{
    return unit_of(split_unit(trimmed(string_view(text, length))).unit, kind);
}

field_text unit_field(const char* text, uint32_t length, field_kind kind, bandwidth_unit unit, grouping digits,
                      char* out)
{
    const number_and_unit parts = split_unit(trimmed(string_view(text, length)));
    const int32_t typed = unit_of(parts.unit, kind);
    if (kind != field_kind::bandwidth)
        unit = bandwidth_unit::kbit;
    else if (typed >= 0)
        unit = static_cast<bandwidth_unit>(typed);
    const string_view number = typed == no_unit ? string_view(text, length) : parts.number;
    const field_text reading = float_field(number.data(), static_cast<uint32_t>(number.size()), unit, digits, out);
    if (typed == no_unit)
        return reading;
    if (reading.verdict == field_verdict::empty || reading.verdict == field_verdict::not_a_number)
        return verdict_only(field_verdict::not_a_number);
    if (typed >= 0)
        return reading;
    return with_text(typed == bytes_per_second ? field_verdict::byte_rate : field_verdict::unknown_unit,
                     copy(parts.unit, out));
}
