#pragma once

// A field of the page read natively, as the page reads it through the
// module: the verdict and the text written behind the field.
#include "fields.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct field_reading {
    field_verdict verdict;
    std::string text;
};

inline field_reading taken(field_text reading, std::string& out)
{
    out.resize(reading.length);
    return {reading.verdict, out};
}

inline field_reading read_float_field(const std::string& typed, bandwidth_unit unit, grouping digits)
{
    const auto length = static_cast<std::uint32_t>(typed.size());
    std::string out(out_room(length), '\0');
    return taken(float_field(typed.data(), length, unit, digits, out.data()), out);
}

inline field_reading read_mss_field(const std::string& typed, grouping digits)
{
    const auto length = static_cast<std::uint32_t>(typed.size());
    std::string out(out_room(length), '\0');
    return taken(mss_field(typed.data(), length, digits, out.data()), out);
}

inline field_reading read_unit_field(const std::string& typed, field_kind kind, bandwidth_unit unit, grouping digits)
{
    const auto length = static_cast<std::uint32_t>(typed.size());
    std::string out(out_room(length), '\0');
    return taken(unit_field(typed.data(), length, kind, unit, digits, out.data()), out);
}
