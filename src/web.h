#pragma once

#include <cstdint>

// What the web page asks of the program. The page hands over each field's
// text as the user typed it, in UTF-8; the program's own reads decide what
// number it is and its own steps compute the window, so that the page shows
// the console program's window to the last bit. Numbers never cross as
// text the other way: the page only formats what it gets back.

// What a field's text is to the page. Anything but number gets a message
// beside the field and no window.
enum class field_verdict : std::int32_t {
    number,        // one complete number, above 0
    empty,         // nothing but white space
    not_a_number,  // letters, hexadecimal, inf, two numbers, ...
    decimal_comma, // a comma where the point belongs: 2,5
    not_whole,     // an MSS with a fraction or an exponent: 1460.5
    too_large,     // beyond the range of its type
    not_positive,  // 0 or below
};

// The MSS field, read as the console program reads its MSS, and the value
// read (0 when the read gives none).
field_verdict mss_verdict(const char* text, std::uint32_t length);
std::int32_t mss_value(const char* text, std::uint32_t length);

// The bandwidth and latency fields, read as the console program reads them.
field_verdict float_verdict(const char* text, std::uint32_t length);
float float_value(const char* text, std::uint32_t length);

// The window for three values, as compute_rwin gives it.
std::int32_t window(std::int32_t mss, float bandwidth_kbit, float latency_ms);

// The number of segments in a window for a positive mss; -1 when the window
// saturated at the 32-bit limit and no longer says it.
std::int32_t segment_count(std::int32_t mss, std::int32_t window);

// The bandwidth-delay product in bytes, for display only.
double bdp_bytes(float bandwidth_kbit, float latency_ms);

// The TCP window scale factor a window needs: the smallest shift with
// 65535 << shift at or above the window, 0 up to 65535. 15 means that no
// factor is enough: TCP allows at most 14.
std::int32_t window_scale(std::int32_t window);

// The maximum for net.ipv4.tcp_rmem that leaves room for a window: about
// twice it, never below Linux's usual default, within the sysctl's int.
std::int32_t tcp_rmem_max(std::int32_t window);
