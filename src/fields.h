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
    unknown_unit, // a unit that the field does not take: 100 Tbit/s, 5 ms in the loss
    byte_rate,    // bytes per second in a bandwidth: 100 MB/s
};

// How a bandwidth is typed: the console's kilobits of 1024 bits per
// second, or megabits and gigabits of 10^6 and 10^9 bits, as links are sold.
// Bits per second, typed as a unit only, are the fourth.
enum class bandwidth_unit : std::int32_t { kbit, mbit, gbit, bit };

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

// The page's fields that take a unit after the number, and the units each
// takes, by the index typed_unit gives:
//   bandwidth (the target too): as bandwidth_unit; kbit/s, kb/s, kbps and
//     k are the console's kilobit of 1024 bits, as the unit's list says;
//     Mbit/s, Mb/s, Mbps and M are 10^6 bits, G 10^9, bit/s, b/s and bps
//     one bit. The prefix in any case (a millibit makes no sense), the b
//     of bits lower case or the word bit in any case; a capital B is
//     bytes, which the field refuses (byte_rate) rather than multiply;
//   latency: ms, in any case;
//   loss: %;
//   file: B, kB, MB, GB, TB (10^3 steps), KiB, MiB, GiB, TiB (2^10 steps),
//     in any case: a file is counted in bytes, and "mb" typed in a hurry
//     means MB.
// Spaces, a no-break space among them, may stand between number and unit.
enum class field_kind : std::int32_t { bandwidth, latency, loss, file };

// The unit typed after the number: its index, -1 where none is typed, -2
// where the field does not take it and -3 for bytes per second in a
// bandwidth.
std::int32_t typed_unit(const char* text, std::uint32_t length, field_kind kind);

// A field of the kind, read as float_field reads it once the unit typed is
// taken off: a bandwidth in the unit typed, or in unit where none is; the
// others as typed (their units change no number: the page scales a file's
// size). A unit that cannot be read gets unknown_unit (or byte_rate) where
// the rest is a number, and out gets the unit as typed.
field_text unit_field(const char* text, std::uint32_t length, field_kind kind, bandwidth_unit unit, grouping digits,
                      char* out);
