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

// A CP852 text as the terminal's character set shows it: the Polish letters
// in UTF-8 where the locale says so; any other byte as it is.
std::string shown_text(const std::string& cp852)
{
    if (!utf8_locale())
        return cp852;
    std::string shown;
    for (char byte : cp852) {
        const char16_t letter = polish_letter_from_cp852(static_cast<unsigned char>(byte));
        if (letter == 0) {
            shown += byte;
            continue;
        }
        // Every Polish letter lies below U+0800: two bytes.
        shown += static_cast<char>(0xC0 | (letter >> 6));
        shown += static_cast<char>(0x80 | (letter & 0x3F));
    }
    return shown;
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

void console_write(std::ostream& out, const std::string& cp852)
{
    out << shown_text(cp852) << std::flush;
}

void console_wait_for_key()
{
    console_write(std::cout, convert_to_cp852("Naci\x9Cnij dowolny klawisz, aby zako\xF1" "czy\xE6..."));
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
