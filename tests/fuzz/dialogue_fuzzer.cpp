// Any bytes on standard input, through the reads, the window and the
// conversion, to the written transcript.
#include "dialogue.h"

#include "../read_both_ways.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// The text reads, chained as the page chains them, take what the stream
// reads take and give the same values, bit for bit.
bool reads_agree(const std::string& text)
{
    std::istringstream in(text);
    std::size_t at = 0;
    bool stopped = false;
    for (int i = 0; i < 3; ++i) {
        const read_both_ways_result r = read_both_ways(in, text, at, stopped, i == 0);
        const auto position = in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        if (r.int_from_text != r.int_from_stream
            || std::bit_cast<std::uint32_t>(r.float_from_text) != std::bit_cast<std::uint32_t>(r.float_from_stream)
            || r.text.failed != in.fail() || static_cast<std::size_t>(position) != at)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string typed(reinterpret_cast<const char*>(data), size);
    std::istringstream in(typed);
    std::ostringstream out;
    run_dialogue(in, out);
    // Whatever was typed, the transcript has its 17 line ends, nothing is
    // asked twice and the result line is there.
    const std::string transcript = out.str();
    if (std::count(transcript.begin(), transcript.end(), '\n') != 17
        || transcript.find("\nTwoje RWIN: ") == std::string::npos
        || !reads_agree(typed))
        __builtin_trap();
    return 0;
}
