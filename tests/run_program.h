#pragma once

#include <map>
#include <string>

// One run of the built program, as a shell would start it with a pipe on
// each side.
struct program_run {
    std::string output;
    int exit_status; // as from waitpid
};

// Runs the program with only PATH and the given variables in its
// environment, feeding it input on standard input.
program_run run_program(const std::string& input, const std::map<std::string, std::string>& environment);
