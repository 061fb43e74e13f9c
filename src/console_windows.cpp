// The Windows console: the command interpreter sets the title and waits for
// the key, and the console itself shows CP852.
#include "console.h"

#include <cstdlib>

void console_open()
{
    // What the interpreter returns changes nothing for the dialogue.
    static_cast<void>(std::system("TITLE OKMIAR"));
}

std::string console_text(std::string cp852)
{
    return cp852;
}

void console_wait_for_key()
{
    static_cast<void>(std::system("pause"));
}

void console_close()
{
}
