#pragma once

#include <string>

// Returns a copy of a Windows-1250 text with the eighteen Polish letters
// replaced by their codes in CP852, the code page of a Polish console.
// Every other byte, NUL included, is copied unchanged.
std::string convert_to_cp852(std::string text);
