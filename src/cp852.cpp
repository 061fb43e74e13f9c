#include "cp852.h"

namespace {

// One lookup per byte: two of the CP852 codes (0xA5 and 0x8F) are themselves
// Windows-1250 letters of this table, so a byte that has just been replaced
// must never be looked up again.
char to_cp852(char byte)
{
    switch (static_cast<unsigned char>(byte)) {
    case 0x8C: return '\x97'; // Ś
    case 0x8F: return '\x8D'; // Ź
    case 0x9C: return '\x98'; // ś
    case 0x9F: return '\xAB'; // ź
    case 0xA3: return '\x9D'; // Ł
    case 0xA5: return '\xA4'; // Ą
    case 0xAF: return '\xBD'; // Ż
    case 0xB3: return '\x88'; // ł
    case 0xB9: return '\xA5'; // ą
    case 0xBF: return '\xBE'; // ż
    case 0xC6: return '\x8F'; // Ć
    case 0xCA: return '\xA8'; // Ę
    case 0xD1: return '\xE3'; // Ń
    case 0xD3: return '\xE0'; // Ó
    case 0xE6: return '\x86'; // ć
    case 0xEA: return '\xA9'; // ę
    case 0xF1: return '\xE4'; // ń
    case 0xF3: return '\xA2'; // ó
    default: return byte;
    }
}

} // namespace

std::string convert_to_cp852(std::string text)
{
    for (char& byte : text)
        byte = to_cp852(byte);
    return text;
}
