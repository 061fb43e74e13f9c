#pragma once

#include "reads.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string_view>

// One read of a dialogue done both ways: from the stream, and from the rest
// of the text as the page chains the text reads, where after a failure, or
// once the text is used up, a read takes nothing. What each way gives must
// be the same.
struct read_both_ways_result {
    std::int32_t int_from_text = 77, int_from_stream = 77;
    float float_from_text = 77, float_from_stream = 77;
    text_read text{0, true};
};

// at and stopped carry the chain of text reads from one read to the next.
inline read_both_ways_result read_both_ways(std::istream& in, std::string_view text, std::size_t& at,
                                            bool& stopped, bool as_int32)
{
    read_both_ways_result r;
    const std::string_view rest = text.substr(at);
    if (as_int32) {
        if (!stopped)
            r.text = read_int32(rest, r.int_from_text);
        read_int32(in, r.int_from_stream);
    } else {
        if (!stopped)
            r.text = read_float(rest, r.float_from_text);
        read_float(in, r.float_from_stream);
    }
    at += r.text.used;
    stopped = r.text.failed || at == text.size();
    return r;
}
