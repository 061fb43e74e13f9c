// A POSIX terminal in place of the Windows console: the title through escape
// sequences, the Polish letters in the terminal's character set, and the
// final key press read in non-canonical mode.
#include "console.h"

#include "cp852.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <termios.h>
#include <unistd.h>

namespace {

// Kept only to put the terminal back, also from a signal handler.
volatile std::sig_atomic_t title_pushed = 0;
volatile std::sig_atomic_t key_wait_active = 0;
termios mode_before_wait;

constexpr int fatal_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// write(2) alone, so that the signal handler may use it.
void write_raw(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDOUT_FILENO, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

void end_key_wait()
{
    if (!key_wait_active)
        return;
    // TCSAFLUSH also drops the rest of a multi-byte key such as an arrow.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_before_wait);
    key_wait_active = 0;
}

void pop_title()
{
    if (!title_pushed)
        return;
    write_raw("\033[23;2t");
    title_pushed = 0;
}

// Only async-signal-safe work here; then the default action, so that the
// parent sees the real cause of the end.
void on_fatal_signal(int signal_number)
{
    if (key_wait_active)
        write_raw("\n");
    end_key_wait();
    pop_title();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void catch_fatal_signals()
{
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : fatal_signals)
        sigaddset(&action.sa_mask, signal_number);
    for (int signal_number : fatal_signals) {
        struct sigaction before {};
        sigaction(signal_number, nullptr, &before);
        // A signal ignored by whoever started us (nohup, a background job)
        // stays ignored.
        if (before.sa_handler != SIG_IGN)
            sigaction(signal_number, &action, nullptr);
    }
}

bool title_settable()
{
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) && term != nullptr && *term != '\0'
        && std::strcmp(term, "dumb") != 0;
}

// The character set named by the locale variables, the first one set
// winning. The process locale is never changed, so numbers keep being read
// with a decimal point whatever the user's locale says.
bool utf8_locale()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0')
            continue;
        const char* dot = std::strchr(value, '.');
        if (dot == nullptr)
            return false;
        std::string codeset;
        for (const char* c = dot + 1; *c != '\0' && *c != '@'; ++c) {
            if (*c != '-')
                codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        }
        return codeset == "utf8";
    }
    return false;
}

// UTF-8 for the eighteen Polish letters in CP852; nullptr for any other byte.
const char* utf8_of_cp852(unsigned char byte)
{
    switch (byte) {
    case 0x97: return "\u015A"; // Ś
    case 0x8D: return "\u0179"; // Ź
    case 0x98: return "\u015B"; // ś
    case 0xAB: return "\u017A"; // ź
    case 0x9D: return "\u0141"; // Ł
    case 0xA4: return "\u0104"; // Ą
    case 0xBD: return "\u017B"; // Ż
    case 0x88: return "\u0142"; // ł
    case 0xA5: return "\u0105"; // ą
    case 0xBE: return "\u017C"; // ż
    case 0x8F: return "\u0106"; // Ć
    case 0xA8: return "\u0118"; // Ę
    case 0xE3: return "\u0143"; // Ń
    case 0xE0: return "\u00D3"; // Ó
    case 0x86: return "\u0107"; // ć
    case 0xA9: return "\u0119"; // ę
    case 0xE4: return "\u0144"; // ń
    case 0xA2: return "\u00F3"; // ó
    default: return nullptr;
    }
}

bool begin_key_wait()
{
    if (tcgetattr(STDIN_FILENO, &mode_before_wait) != 0)
        return false;
    termios wait_mode = mode_before_wait;
    // No echo and no line editing: a single key press completes a read.
    wait_mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    // Block until one byte arrives, however long that takes.
    wait_mode.c_cc[VMIN] = 1;
    wait_mode.c_cc[VTIME] = 0;
    // ISIG stays on: Ctrl-C still ends the program, through the handler.
    key_wait_active = 1;
    // TCSAFLUSH drops keys typed ahead, so only a fresh press ends the wait.
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &wait_mode) != 0) {
        key_wait_active = 0;
        return false;
    }
    return true;
}

} // namespace

void console_open()
{
    catch_fatal_signals();
    if (!title_settable())
        return;
    // Save the terminal's own title on its stack, then set ours.
    write_raw("\033[22;2t\033]2;OKMIAR\007");
    title_pushed = 1;
}

std::string console_text(std::string cp852)
{
    if (!utf8_locale())
        return cp852;
    std::string shown;
    for (char byte : cp852) {
        const char* letter = utf8_of_cp852(static_cast<unsigned char>(byte));
        if (letter != nullptr)
            shown += letter;
        else
            shown += byte;
    }
    return shown;
}

void console_wait_for_key()
{
    std::cout << console_text(convert_to_cp852("Naci\x9Cnij dowolny klawisz, aby zako\xF1" "czy\xE6..."))
              << std::flush;
    if (!isatty(STDIN_FILENO) || !begin_key_wait())
        return;
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    end_key_wait();
    std::cout << std::endl;
}

void console_close()
{
    end_key_wait();
    pop_title();
}
