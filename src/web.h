#pragma once

// The web page's module: what the page's script calls, compiled to
// WebAssembly (a reactor module with no imports). Each export is a thin
// layer over the program's own functions, in numbers that cross into
// JavaScript: the fields' readings are packed into one int, the verdict in
// the low 8 bits and the length of the text written behind the field above
// them. Natively the same functions serve the tests.
//
// unit_field(text, length, kind, unit, grouping, out) and mss_field(text,
// length, grouping, out) take the page language's grouping as the int of
// enum grouping: 0 (commas) for the page in English, 1 (spaces) in Polish.
// A number grouped that way gets the number verdict, and its text behind
// the field is the number without the grouping: the console's text, and for
// the MSS the text to read its value from (an MSS typed plainly gets no
// text, and its value is read from the field itself).

#include "fields.h"

#include <cstdint>

constexpr std::int32_t packed(field_text reading)
{
    return static_cast<std::int32_t>(reading.length << 8 | static_cast<std::uint32_t>(reading.verdict));
}

// unit_field reads a field of the int of enum field_kind as float_field
// does once the unit typed is taken off; typed_unit(text, length, kind) is
// the index of the unit typed in it.
std::int32_t module_unit_field(const char* text, std::uint32_t length, std::int32_t kind, std::int32_t unit,
                               std::int32_t digits, char* out);
std::int32_t module_typed_unit(const char* text, std::uint32_t length, std::int32_t kind);
std::int32_t module_mss_field(const char* text, std::uint32_t length, std::int32_t digits, char* out);

// The segment count as the window's steps give it, before it is multiplied
// by the MSS, and what the segments come to, for display only.
double module_segment_count(std::int32_t mss, float bandwidth_kbit, float latency_ms);
double module_segment_bytes(std::int32_t mss, float bandwidth_kbit, float latency_ms);
// The product exactly, as a decimal text, of the console's texts of the
// bandwidth in kbit/s and the latency in ms; returns its length.
std::uint32_t module_bdp_text(char* kbit, std::uint32_t kbit_length, char* ms, std::uint32_t ms_length, char* out);
