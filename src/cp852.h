#pragma once

#include <array>
#include <string>

// The eighteen letters of the Polish alphabet outside ASCII, each with its
// code in Windows-1250 (the program's texts), in CP852 (a Polish console)
// and in Unicode (everything else that shows them).
struct polish_letter {
    unsigned char windows_1250;
    unsigned char cp852;
    char16_t unicode;
};

inline constexpr std::array<polish_letter, 18> polish_letters = {{
    {0x8C, 0x97, u'\u015A'}, // Ś
    {0x8F, 0x8D, u'\u0179'}, // Ź
    {0x9C, 0x98, u'\u015B'}, // ś
    {0x9F, 0xAB, u'\u017A'}, // ź
    {0xA3, 0x9D, u'\u0141'}, // Ł
    {0xA5, 0xA4, u'\u0104'}, // Ą
    {0xAF, 0xBD, u'\u017B'}, // Ż
    {0xB3, 0x88, u'\u0142'}, // ł
    {0xB9, 0xA5, u'\u0105'}, // ą
    {0xBF, 0xBE, u'\u017C'}, // ż
    {0xC6, 0x8F, u'\u0106'}, // Ć
    {0xCA, 0xA8, u'\u0118'}, // Ę
    {0xD1, 0xE3, u'\u0143'}, // Ń
    {0xD3, 0xE0, u'\u00D3'}, // Ó
    {0xE6, 0x86, u'\u0107'}, // ć
    {0xEA, 0xA9, u'\u0119'}, // ę
    {0xF1, 0xE4, u'\u0144'}, // ń
    {0xF3, 0xA2, u'\u00F3'}, // ó
}};

// Returns a copy of a Windows-1250 text with the eighteen Polish letters
// replaced by their codes in CP852, the code page of a Polish console.
// Every other byte, NUL included, is copied unchanged.
std::string convert_to_cp852(std::string text);

// The Unicode letter that a CP852 byte stands for if it is one of the
// eighteen, or 0 for any other byte.
char16_t polish_letter_from_cp852(unsigned char byte);
