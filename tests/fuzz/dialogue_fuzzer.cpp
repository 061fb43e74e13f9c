// Any bytes on standard input, through the reads, the window and the
// conversion, to the written transcript.
#include "dialogue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    run_dialogue(in, out);
    // Whatever was typed, the transcript has its 17 line ends, nothing is
    // asked twice and the result line is there.
    const std::string transcript = out.str();
    if (std::count(transcript.begin(), transcript.end(), '\n') != 17
        || transcript.find("\nTwoje RWIN: ") == std::string::npos)
        __builtin_trap();
    return 0;
}
