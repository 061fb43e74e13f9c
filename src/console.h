#pragma once

#include <iosfwd>
#include <string>

// What the dialogue needs from the console it runs in. Each platform has one
// implementation of these.

// Sets the window title to OKMIAR; called before anything is written.
void console_open();

// Writes a CP852 text to out, flushed, so that the console shows its Polish
// letters. Any stream but std::cout gets the same bytes that std::cout
// would get through a pipe.
void console_write(std::ostream& out, const std::string& cp852);

// Asks for a key press and waits for it, where a person can press one.
void console_wait_for_key();

// Puts back what console_open changed; harmless to call twice.
void console_close();
