#include "run_program.h"

#include "program_command.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

program_run run_program(const std::string& input, const std::map<std::string, std::string>& environment)
{
    // The program's command line, the emulator first in a cross-build.
    std::vector<std::string> words = OKMIAR_COMMAND;
    std::vector<std::string> variables;
    if (const char* path = std::getenv("PATH"))
        variables.push_back(std::string("PATH=") + path);
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);

    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0)
        throw std::runtime_error("pipe failed");

    // A program that ends before reading all its input must not take the
    // test down with SIGPIPE; the program itself gets the default back.
    std::signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]})
        posix_spawn_file_actions_addclose(&actions, fd);

    auto argv = pointers(words);
    auto envp = pointers(variables);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(to_child[0]);
    close(from_child[1]);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + words[0]);

    // The inputs are far below a pipe's capacity, so writing all of it
    // before reading cannot block.
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = write(to_child[1], input.data() + done, input.size() - done);
        if (n <= 0)
            break; // the program may end without reading everything
        done += static_cast<std::size_t>(n);
    }
    close(to_child[1]);

    program_run run{"", 0};
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(from_child[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(from_child[0]);
    waitpid(pid, &run.exit_status, 0);
    return run;
}
