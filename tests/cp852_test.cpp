#include "cp852.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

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
