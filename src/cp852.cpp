#include "cp852.h"

namespace {

using byte_map = std::array<unsigned char, 256>;

// Every byte to itself, but the eighteen letters to their CP852 codes.
constexpr byte_map cp852_from_windows_1250 = [] {
    byte_map map{};
    for (int byte = 0; byte < 256; ++byte)
        map[byte] = static_cast<unsigned char>(byte);
    for (const polish_letter& letter : polish_letters)
        map[letter.windows_1250] = letter.cp852;
    return map;
}();

constexpr std::array<char16_t, 256> unicode_from_cp852 = [] {
    std::array<char16_t, 256> map{};
    for (const polish_letter& letter : polish_letters)
        map[letter.cp852] = letter.unicode;
    return map;
}();

} // namespace

// One lookup per byte: two of the CP852 codes (0xA5 and 0x8F) are themselves
// Windows-1250 letters of the table, so a byte that has just been replaced
// must never be looked up again.
std::string convert_to_cp852(std::string text)
{
    for (char& byte : text)
        byte = static_cast<char>(cp852_from_windows_1250[static_cast<unsigned char>(byte)]);
    return text;
}

char16_t polish_letter_from_cp852(unsigned char byte)
{
    return unicode_from_cp852[byte];
}
