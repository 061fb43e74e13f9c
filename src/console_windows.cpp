// The Windows console: the command interpreter sets the title and waits for
// the key. The Polish letters go to a console as UTF-16, which it shows
// whatever its code page; a pipe or a file gets the CP852 bytes.
#include "console.h"

#include "cp852.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include <windows.h>

namespace {

bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

std::wstring utf16_text(const std::string& cp852)
{
    std::wstring text;
    for (char byte : cp852) {
        const auto code = static_cast<unsigned char>(byte);
        const char16_t letter = polish_letter_from_cp852(code);
        text += static_cast<wchar_t>(letter != 0 ? letter : code);
    }
    return text;
}

} // namespace

void console_open()
{
    // What the interpreter returns changes nothing for the dialogue.
    static_cast<void>(std::system("TITLE OKMIAR"));
}

void console_write(std::ostream& out, const std::string& cp852)
{
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (&out != &std::cout || !is_console(handle)) {
        out << cp852 << std::flush;
        return;
    }
    // The C runtime would pass the bytes through its "C" locale, and the
    // console would read them in its own code page, 437 on an English
    // system. UTF-16 leaves neither a say. What std::cout holds goes first,
    // to keep the order.
    out.flush();
    const std::wstring text = utf16_text(cp852);
    DWORD written = 0;
    // A failed write goes unreported, as every other write does.
    static_cast<void>(WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

void console_wait_for_key()
{
    static_cast<void>(std::system("pause"));
}

void console_close()
{
}
