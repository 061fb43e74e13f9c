#pragma once

#include <map>
#include <string>

#include <sys/types.h>
#include <termios.h>

using environment = std::map<std::string, std::string>;

// One run of the built program, as a shell would start it with a pipe on
// each side.
struct program_run {
    std::string output;
    int exit_status; // as from waitpid
};

// Runs the program with only PATH and the given variables in its
// environment, feeding it input on standard input.
program_run run_program(const std::string& input, const environment& variables);

// The program on a terminal of its own: standard input and output are the
// two ends of one pseudo-terminal, which the test types into and reads
// from. The program ends when the test sends it a signal, or it is killed
// with the fixture.
class program_on_terminal {
public:
    explicit program_on_terminal(const environment& variables);
    ~program_on_terminal();
    program_on_terminal(const program_on_terminal&) = delete;
    program_on_terminal& operator=(const program_on_terminal&) = delete;

    void type(const std::string& keys);
    // Reads what the program writes until its output ends with the text;
    // false when it has not after the seconds given.
    bool wait_for_output_ending(const std::string& text, int seconds);
    // Polls the terminal's modes until canonical input is off.
    bool wait_for_key_mode(int seconds);
    // Sends the signal and returns the status from waitpid.
    int signal_and_wait(int signal_number);

    termios modes() const;
    const std::string& output() const { return output_; }

private:
    int master_ = -1;
    int terminal_ = -1;
    pid_t pid_ = -1;
    std::string output_;
};
