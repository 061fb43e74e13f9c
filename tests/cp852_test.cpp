#include "cp852.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

using namespace std::string_literals;

// One byte in a code page, decoded by the system's own tables; 0 when the
// system has no such code page or no letter there.
char16_t decoded(const char* code_page, unsigned char byte)
{
    const char in[] = {static_cast<char>(byte)};
#ifdef _WIN32
    wchar_t out[2] = {};
    const UINT number = std::string(code_page) == "CP852" ? 852 : 1250;
    if (MultiByteToWideChar(number, MB_ERR_INVALID_CHARS, in, 1, out, 2) != 1)
        return 0;
    return static_cast<char16_t>(out[0]);
#else
    const iconv_t converter = iconv_open("UTF-16LE", code_page);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return 0;
    unsigned char out[4] = {};
    char* in_at = const_cast<char*>(in);
    char* out_at = reinterpret_cast<char*>(out);
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    const bool done = iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    return done && out_left == 2 ? static_cast<char16_t>(out[0] | out[1] << 8) : 0;
#endif
}

TEST(polish_letters, are_the_eighteen_letters_once_each)
{
    std::u16string letters;
    for (const polish_letter& letter : polish_letters)
        letters += letter.unicode;
    std::sort(letters.begin(), letters.end());
    std::u16string expected = u"\u0104\u0106\u0118\u0141\u0143\u00D3\u015A\u0179\u017B"  // capitals
                              u"\u0105\u0107\u0119\u0142\u0144\u00F3\u015B\u017A\u017C"; // small
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(letters, expected);
}

// Each code in the table is the one that the published code pages give,
// and both lookups built from the table agree with it.
TEST(polish_letters, agree_with_the_code_pages)
{
    // A cross-built test under qemu sees a C library without its code page
    // modules.
    if (decoded("CP1250", 'A') != u'A' || decoded("CP852", 'A') != u'A')
        GTEST_SKIP() << "this system's C library has no CP1250 or CP852 tables";
    for (const polish_letter& letter : polish_letters) {
        SCOPED_TRACE(static_cast<int>(letter.unicode));
        EXPECT_EQ(decoded("CP1250", letter.windows_1250), letter.unicode);
        EXPECT_EQ(decoded("CP852", letter.cp852), letter.unicode);
        EXPECT_EQ(convert_to_cp852(std::string(1, static_cast<char>(letter.windows_1250))),
                  std::string(1, static_cast<char>(letter.cp852)));
        EXPECT_EQ(polish_letter_from_cp852(letter.cp852), letter.unicode);
    }
}

struct conversion_case {
    const char* name;
    std::string windows_1250;
    std::string cp852;
};

class convert_to_cp852_table : public testing::TestWithParam<conversion_case> {};

TEST_P(convert_to_cp852_table, converts_each_byte_once)
{
    EXPECT_EQ(convert_to_cp852(GetParam().windows_1250), GetParam().cp852);
}

INSTANTIATE_TEST_SUITE_P(cases, convert_to_cp852_table, testing::Values(
    conversion_case{"empty", "", ""},
    conversion_case{"ascii_and_nul", "a\0b~\x7F"s, "a\0b~\x7F"s},
    conversion_case{"all_eighteen",
        "\x8C\x8F\x9C\x9F\xA3\xA5\xAF\xB3\xB9\xBF\xC6\xCA\xD1\xD3\xE6\xEA\xF1\xF3",
        "\x97\x8D\x98\xAB\x9D\xA4\xBD\x88\xA5\xBE\x8F\xA8\xE3\xE0\x86\xA9\xE4\xA2"},
    // 0xA5 and 0x8F are Windows-1250 letters too; a second lookup would
    // turn a into A-ogonek and C-acute into Z-acute.
    conversion_case{"a_ogonek_not_relooked", "\xB9", "\xA5"},
    conversion_case{"c_acute_not_relooked", "\xC6", "\x8F"},
    conversion_case{"other_letters_and_no_break_space",
        "\x8A\x8E\xC4\xC9\xDC\xFC\xA0\x80\xFF", "\x8A\x8E\xC4\xC9\xDC\xFC\xA0\x80\xFF"},
    conversion_case{"latency_prompt",
        "Wprowad\x9F op\xF3\x9Fnienie (w milisekundach): ",
        "Wprowad\xAB op\xA2\xABnienie (w milisekundach): "},
    conversion_case{"closing_line",
        "Teraz nast\xB9pi zamkni\xEA" "cie programu.",
        "Teraz nast\xA5pi zamkni\xA9" "cie programu."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(convert_to_cp852, is_not_idempotent)
{
    // CP852 a-ogonek (0xA5) reads as Windows-1250 A-ogonek the second time.
    EXPECT_EQ(convert_to_cp852(convert_to_cp852("\xB9")), "\xA4");
    EXPECT_EQ(convert_to_cp852(convert_to_cp852("\xC6")), "\x8D");
}

} // namespace
