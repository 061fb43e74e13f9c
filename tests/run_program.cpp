#include "run_program.h"

#include "program_command.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <thread>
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

// Starts the program (the emulator first in a cross-build) on the given
// standard input and output, with only PATH and the given variables in its
// environment, and with the signals it handles at their defaults, as a
// shell would start it.
pid_t spawn_program(int input, int output, const std::vector<int>& to_close, const environment& variables)
{
    std::vector<std::string> words = OKMIAR_COMMAND;
    std::vector<std::string> strings;
    if (const char* path = std::getenv("PATH"))
        strings.push_back(std::string("PATH=") + path);
    for (const auto& [name, value] : variables)
        strings.push_back(name + "=" + value);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        sigaddset(&defaults, signal_number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    for (int fd : to_close)
        posix_spawn_file_actions_addclose(&actions, fd);

    auto argv = pointers(words);
    auto envp = pointers(strings);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + words[0]);
    return pid;
}

} // namespace

program_run run_program(const std::string& input, const environment& variables)
{
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0)
        throw std::runtime_error("pipe failed");

    // A program that ends before reading all its input must not take the
    // test down with SIGPIPE; the program itself gets the default back.
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t pid = spawn_program(to_child[0], from_child[1],
                                    {to_child[0], to_child[1], from_child[0], from_child[1]}, variables);
    close(to_child[0]);
    close(from_child[1]);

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

program_on_terminal::program_on_terminal(const environment& variables)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    // The test keeps the terminal's end open too, to look at its modes
    // after the program has gone.
    terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (terminal_ < 0)
        throw std::runtime_error("cannot open the pseudo-terminal");
    pid_ = spawn_program(terminal_, terminal_, {master_, terminal_}, variables);
}

program_on_terminal::~program_on_terminal()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(terminal_);
    close(master_);
}

void program_on_terminal::type(const std::string& keys)
{
    // A few keys fit the terminal's input queue at once.
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("cannot type at the terminal");
}

bool program_on_terminal::wait_for_output_ending(const std::string& text, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!output_.ends_with(text)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd readable{master_, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0)
            output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

bool program_on_terminal::wait_for_key_mode(int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while ((modes().c_lflag & ICANON) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int program_on_terminal::signal_and_wait(int signal_number)
{
    kill(pid_, signal_number);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

termios program_on_terminal::modes() const
{
    termios modes{};
    tcgetattr(terminal_, &modes);
    return modes;
}
