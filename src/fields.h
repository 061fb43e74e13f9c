#pragma once

// What each field of the web page holds. The page hands over the text as
// the user typed it, in UTF-8; the program's own reads decide what number it
// is, so that the page computes with the console program's values to the
// last bit. Numbers come back as text only where the page shows a text to
// type: the console's bandwidth and an MSS written without its exponent.

#include <cstdint>

// What a field's text is to the page. Anything but number gets a message
// beside the field and no window.
enum class field_verdict : std::int32_t {
    number,       // one complete number, above 0
    empty,        // nothing but white space
    not_a_number, // letters, hexadecimal, inf, two numbers, ...
    not_whole,    // an MSS with a fraction: 1460.5
    exponent,     // an MSS with an exponent: 1e3
    spaces,       // spaces, invisible characters, grouping of another style
    too_large,    // beyond the range of its type
    too_small,    // above 0, but too small for a float: 1e-50
    not_positive, // 0 or below
};

// How a bandwidth is typed: the console's kilobits of 1024 bits per
// second, or megabits and gigabits of 10^6 and 10^9 bits, as links are sold.
enum class bandwidth_unit : std::int32_t { kbit, mbit, gbit };

// How the page's language groups the digits of a number's whole part in
// threes. In English with commas: 1,000,000.5, and a comma before anything
// but a group of three digits is a decimal point (2,5), as many people type
// it. In Polish with a space, a no-break space or a narrow no-break space:
// 1 000 000,5, and a comma is always the decimal point.
enum class grouping : std::int32_t { commas, spaces };

// A field's verdict and the length of the text written to out.
struct field_text {
    field_verdict verdict;
    std::uint32_t length;
};

// The room out must have: twice the field's length and a little more.
constexpr std::uint32_t out_room(std::uint32_t length)
{
    return 2 * length + 128;
}

// The bandwidth, latency and loss fields. Writes to out the text that the
// console program is to be given for the field: without the white space
// around it and the page language's grouping, with a decimal comma as the
// point, and, for a bandwidth in Mbit/s or Gbit/s, converted exactly to
// kbit/s. Where other spaces, grouping of another style or an invisible
// character are all that is wrong with a number that would be taken (the
// spaces verdict), out gets the number written without them instead.
field_text float_field(const char* text, std::uint32_t length, bandwidth_unit unit, grouping digits,
                       char* out);
float float_value(const char* text, std::uint32_t length);

// The MSS field (and any other whole number of bytes), read as the console
// program reads its MSS. Where the page language's grouping was taken, out
// gets the number without it, the text to give the console; a plain number
// gets no text. An exponent or spaces verdict comes only for a number that
// would be taken written plainly, and out gets it: 1e3 gives 1000, while
// 3e9 is too large and -1e3 not positive, like 3000000000 and -1000.
field_text mss_field(const char* text, std::uint32_t length, grouping digits, char* out);
// The value read, 0 when the read gives none.
std::int32_t mss_value(const char* text, std::uint32_t length);
