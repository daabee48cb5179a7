// Starting a program for a benchmark and formatting its figures.
#include "bench/bench_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>

// Launches a child program with its output redirected and gives the benchmarks small helpers for
// what comes back. Spawn fills Child with the pid and, for a piped child, the read end of its
// stdout, which FirstLine can then read. Waiting for the process and closing that descriptor are
// left to the caller.
extern char** environ;

namespace stb::bench {
namespace {

constexpr double US_PER_S = 1e6;
constexpr mode_t LOG_FILE_MODE = 0644;

}  // namespace

// Starts argv with stdout to a pipe (when wanted) and stderr to logPath.
bool Spawn(const std::vector<std::string>& args, const std::string& logPath, bool pipeStdout,
           Child& child) {
    int pipeFds[2] = {-1, -1};
    if (pipeStdout && pipe(pipeFds) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipeStdout) {
        // These actions run in the child in the order added, so stdout is duplicated from the
        // write end before both original descriptors are closed.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, LOG_FILE_MODE);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, LOG_FILE_MODE);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeStdout) {
        // While the parent held a write end open, a reader would never see end of file after the
        // child exits.
        close(pipeFds[1]);
        child.stdoutFd = pipeFds[0];
    }
    return rc == 0;
}

std::string FirstLine(int fd) {
    std::string line;
    char c = 0;
    // Reading single bytes leaves whatever follows the newline in the pipe. End of file or an
    // error also ends the loop, so a silent child gives an empty string.
    while (read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / US_PER_S;
}

std::string Fixed(double value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

}  // namespace stb::bench
