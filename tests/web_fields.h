#pragma once

// A field of the page read natively, as the page reads it through the
// module: the verdict and the text written behind the field, unpacked.
#include "web.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct field_reading {
    field_verdict verdict;
    std::string text;
};

inline field_reading unpacked(std::int32_t packed, std::string& out)
{
    out.resize(static_cast<std::size_t>(packed >> 8));
    return {static_cast<field_verdict>(packed & 0xFF), out};
}

inline field_reading read_float_field(const std::string& typed, bandwidth_unit unit, bool commas_group)
{
    std::string out(2 * typed.size() + 128, '\0');
    const std::int32_t packed = float_field(typed.data(), static_cast<std::uint32_t>(typed.size()), unit,
                                            commas_group, out.data());
    return unpacked(packed, out);
}

inline field_reading read_mss_field(const std::string& typed)
{
    std::string out(2 * typed.size() + 128, '\0');
    const std::int32_t packed = mss_field(typed.data(), static_cast<std::uint32_t>(typed.size()), out.data());
    return unpacked(packed, out);
}
