// The window program's process, its order and answer pipes.
#include "tests/windows/wine_window_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "tests/windows/wine_support.h"

// Runs a window program under Wine as a child process and talks to it in lines over two pipes. The
// constructor forks, wires the pipes to the child's standard input and output, and waits for the
// line "ready". Each order is then written to one pipe and its answer read from the other, through
// a buffer that keeps bytes beyond the current line. The destructor asks the program to quit,
// closes its input and reaps it.
extern char** environ;

namespace stb::test {
namespace {

// Wine starts its server and the prefix's desktop before the program's window opens.
constexpr int READY_WAIT_MS = 60000;
constexpr int END_WAIT_MS = 20000;
constexpr int END_POLL_MS = 20;

}  // namespace

WineWindowDriver::WineWindowDriver(const std::string& program, const std::string& errPath) {
    int orders[2] = {-1, -1};
    int answers[2] = {-1, -1};
    if (pipe2(orders, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) {
        return;
    }
    // Made before the fork: the child of a threaded process only calls exec.
    std::vector<std::string> settings = {"WINEPREFIX=" + WinePrefix(), "WINEDEBUG=-all",
                                         "DISPLAY=" + WineDisplay()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string setting(*entry);
        // Inherited values of these three are dropped, so the child sees only the ones set above.
        if (setting.rfind("WINEPREFIX=", 0) != 0 && setting.rfind("WINEDEBUG=", 0) != 0 &&
            setting.rfind("DISPLAY=", 0) != 0) {
            settings.push_back(setting);
        }
    }
    std::vector<char*> environment;
    // By reference, because the pointers lead into settings itself, which must not grow or change
    // from here on.
    for (std::string& setting : settings) {
        environment.push_back(setting.data());
    }
    environment.push_back(nullptr);
    std::string wine = WINE_PROGRAM_PATH;
    std::string target = program;
    char* argv[] = {wine.data(), target.data(), nullptr};
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent id reveals that.
        if (getppid() != test) {
            _exit(127);
        }
        // The copies made by dup2 lack the close-on-exec flag, so these survive execve while the
        // original pipe ends close.
        dup2(orders[0], STDIN_FILENO);
        dup2(answers[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execve(argv[0], argv, environment.data());
        _exit(127);
    }
    // The parent must drop the child's ends: while it held answers[1] open, read would never
    // report the end of the program's output.
    close(orders[0]);
    close(answers[1]);
    if (err >= 0) {
        close(err);
    }
    toProgram_ = orders[1];
    fromProgram_ = answers[0];
    ready_ = pid_ > 0 && ReadLine(READY_WAIT_MS) == "ready";
}

WineWindowDriver::~WineWindowDriver() {
    if (ready_) {
        Order("quit");
    }
    if (toProgram_ >= 0) {
        close(toProgram_);
    }
    if (pid_ > 0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(END_WAIT_MS);
        int status = 0;
        // WNOHANG gives 0 while the child still runs, so the loop ends once it is reaped.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            // With no descriptors, poll is just a sleep between checks.
            poll(nullptr, 0, END_POLL_MS);
        }
    }
    if (fromProgram_ >= 0) {
        close(fromProgram_);
    }
}

std::string WineWindowDriver::Order(const std::string& order, int timeoutMs) {
    const std::string line = order + "\n";
    if (toProgram_ < 0 ||
        write(toProgram_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        return "no answer";
    }
    return ReadLine(timeoutMs);
}

std::string WineWindowDriver::ReadLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Buffered bytes come first: if one read brought "ok\r\n0\n", this call returns "ok" and
        // the next returns "0" without touching the pipe.
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string answer = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!answer.empty() && answer.back() == '\r') {
                answer.pop_back();
            }
            return answer;
        }
        // Recomputed on every pass, so interruptions and partial lines cannot stretch the total
        // wait beyond timeoutMs.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return "no answer";
        }
        pollfd ready{fromProgram_, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t count = read(fromProgram_, buffer, sizeof buffer);
        if (count <= 0) {
            return "no answer";  // the program has ended
        }
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace stb::test
