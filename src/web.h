#pragma once

#include <cstdint>

// What the web page asks of the program. The page hands over each field's
// text as the user typed it, in UTF-8; the program's own reads decide what
// number it is and its own steps compute the window, so that the page shows
// the console program's window to the last bit. Numbers cross as text only
// where the page shows a text to type: the console's bandwidth and an MSS
// written without its exponent.

// What a field's text is to the page. Anything but number gets a message
// beside the field and no window.
enum class field_verdict : std::int32_t {
    number,       // one complete number, above 0
    empty,        // nothing but white space
    not_a_number, // letters, hexadecimal, inf, two numbers, ...
    not_whole,    // an MSS with a fraction: 1460.5
    exponent,     // an MSS with an exponent: 1e3
    spaces,       // digit grouping or invisible characters: 1 000
    too_large,    // beyond the range of its type
    too_small,    // above 0, but too small for a float: 1e-50
    not_positive, // 0 or below
};

// How a bandwidth is typed: the console's kilobits of 1024 bits per
// second, or megabits and gigabits of 10^6 and 10^9 bits, as links are sold.
enum class bandwidth_unit : std::int32_t { kbit, mbit, gbit };

// A field's verdict and the text that goes with it, packed into one value
// for the page: the verdict in the low 8 bits, the length of the text
// written to out above them.
constexpr std::int32_t packed(field_verdict verdict, std::uint32_t length)
{
    return static_cast<std::int32_t>(length << 8 | static_cast<std::uint32_t>(verdict));
}

// The bandwidth, latency and loss fields. Writes to out the text that the
// console program is to be given for the field: without the white space
// around it, with a decimal comma as the point, and, for a bandwidth in
// Mbit/s or Gbit/s, converted exactly to kbit/s. Where digit grouping or an
// invisible character is all that is wrong (the spaces verdict), out gets
// the number written without them instead. out has room for
// 2 x length + 128 bytes. Where commas group thousands (the page in
// English), a comma followed by three digits is grouping, not a decimal.
std::int32_t float_field(const char* text, std::uint32_t length, bandwidth_unit unit,
                         bool commas_group, char* out);
float float_value(const char* text, std::uint32_t length);

// The MSS field (and any other whole number of bytes), read as the console
// program reads its MSS. For the exponent and spaces verdicts, out gets the
// whole number written plainly, where there is one. out has room for
// 2 x length + 128 bytes.
std::int32_t mss_field(const char* text, std::uint32_t length, char* out);
// The value read, 0 when the read gives none.
std::int32_t mss_value(const char* text, std::uint32_t length);

// The window for three values, as compute_rwin gives it, and its number of
// segments.
std::int32_t window(std::int32_t mss, float bandwidth_kbit, float latency_ms);
double segment_count(std::int32_t mss, float bandwidth_kbit, float latency_ms);

// The bandwidth-delay product in bytes, for display only.
double bdp_bytes(float bandwidth_kbit, float latency_ms);

// TCP's window field has 16 bits and a scale shift of at most 14.
constexpr std::int32_t largest_window = 65535 << 14;

// The TCP window scale shift a window needs: the smallest shift with
// 65535 << shift at or above the window, 0 up to 65535. 15 means that no
// shift is enough.
std::int32_t window_scale(std::int32_t window);

// The window to configure: the window itself, or the largest that TCP can
// use when it is beyond that.
std::int32_t usable_window(std::int32_t window);

// The smallest receive window auto-tuning level of Windows Vista and later
// that lets the window grow to it: 0 disabled, 1 highlyrestricted,
// 2 restricted, 3 normal, 4 experimental; 5 when none does.
std::int32_t autotuning_level(std::int32_t window);

// The largest receive buffer to allow a window: about twice it, since the
// kernel keeps part of the buffer for its own bookkeeping, never below the
// system's usual default, within a 32-bit int.
std::int32_t receive_buffer_max(std::int32_t window, std::int32_t usual_default);
