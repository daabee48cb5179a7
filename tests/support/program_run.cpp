#include "tests/support/program_run.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace stb::test {

namespace {

// In a new child, before exec: the child gets signal when the test that started it ends, by a
// failed case, a crash or CTest's time-out alike, so that no program outlives its case. Only
// system calls here: the child of a threaded process may do nothing more.
void EndWithTheTest(pid_t test, int signal) {
    prctl(PR_SET_PDEATHSIG, signal);
    if (getppid() != test) {
        _exit(127);  // the test ended before the line above
    }
}

std::vector<char*> ArgumentVector(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return argv;
}

int ExitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::string& arguments,
                      const std::string& outPath, const std::string& errPath) {
    // The shell leads a process group of its own and, told that the test has ended, kills it
    // whole: the program and whatever the command line started beside it.
    std::vector<std::string> shell = {"/bin/sh", "-c",
                                      "trap 'kill -KILL 0' TERM; { " + program + " " + arguments +
                                          "\n} >" + outPath + " 2>" + errPath +
                                          " </dev/null & wait $!"};
    std::vector<char*> argv = ArgumentVector(shell);
    const pid_t test = getpid();
    const pid_t pid = fork();
    ProgramRun run;
    if (pid < 0) {
        return run;
    }
    if (pid == 0) {
        setpgid(0, 0);
        EndWithTheTest(test, SIGTERM);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = ExitCode(status);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    return run;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ProgramRun RunOnTerminal(const std::string& program, std::vector<std::string> arguments,
                         unsigned short columns, unsigned short rows,
                         const TerminalWatch& onOutput) {
    arguments.insert(arguments.begin(), program);
    // Made before the fork: the child of a threaded process only calls exec.
    std::vector<char*> argv = ArgumentVector(arguments);
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    int master = -1;
    ProgramRun run;
    const pid_t test = getpid();
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        return run;
    }
    if (pid == 0) {
        EndWithTheTest(test, SIGKILL);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(master, buffer, sizeof buffer);
        if (count > 0) {
            run.out.append(buffer, static_cast<std::size_t>(count));
            if (onOutput) {
                onOutput(master, run.out);
            }
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO: the program has ended and closed the terminal
        }
    }
    close(master);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = ExitCode(status);
    return run;
}

BackgroundProgram::BackgroundProgram(const std::string& program, std::vector<std::string> arguments,
                                     std::string outPath)
    : outPath_(std::move(outPath)) {
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv = ArgumentVector(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

BackgroundProgram::~BackgroundProgram() {
    Stop();
}

bool BackgroundProgram::WaitFor(const std::string& text, int timeoutMs) const {
    for (int waited = 0; waited < timeoutMs; waited += POLL_MS) {
        if (Output().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
    return false;
}

void BackgroundProgram::Interrupt() const {
    Signal(SIGINT);
}

void BackgroundProgram::Signal(int number) const {
    if (pid_ > 0) {
        kill(pid_, number);
    }
}

bool BackgroundProgram::Ended() {
    int status = 0;
    if (!ended_ && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        ended_ = true;
        exitCode_ = ExitCode(status);
    }
    return ended_;
}

int BackgroundProgram::Wait(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Ended() && pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
    if (Ended()) {
        return exitCode_;
    }
    Stop();
    return -1;
}

void BackgroundProgram::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
}

}  // namespace stb::test
