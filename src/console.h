#pragma once

#include <string>

// What the dialogue needs from the console it runs in. Each platform has one
// implementation of these.

// Sets the window title to OKMIAR; called before anything is written.
void console_open();

// The bytes that show a CP852 text right on this console.
std::string console_text(std::string cp852);

// Asks for a key press and waits for it, where a person can press one.
void console_wait_for_key();

// Puts back what console_open changed; harmless to call twice.
void console_close();
