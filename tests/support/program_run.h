// Runs one of the project's programs as a process, as a person or a script would, and keeps
// what it printed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace stb::test {

struct ProgramRun {
    int exitCode = -1;  // -1 when the program did not end by itself
    std::string out;
    std::string err;
};

// Runs "program arguments" through the shell with no standard input; its standard output and
// error go through the files outPath and errPath. The arguments are joined as given. The
// program (and whatever its command line starts) is killed when the test process ends, however
// it ends; so is one RunOnTerminal starts.
ProgramRun RunProgram(const std::string& program, const std::string& arguments,
                      const std::string& outPath, const std::string& errPath);

std::string ReadText(const std::string& path);

// Runs program with its standard input, output and error on a new pseudo-terminal of the given
// size, as in a person's terminal window; out holds everything it wrote there (the terminal's
// line endings are CR LF), err stays empty. onOutput, when given, sees the terminal's master
// side and the output so far each time more arrives, as a person watching it would (it may
// resize the window).
using TerminalWatch = std::function<void(int master, const std::string& out)>;
ProgramRun RunOnTerminal(const std::string& program, std::vector<std::string> arguments,
                         unsigned short columns, unsigned short rows,
                         const TerminalWatch& onOutput = {});

// A program running in the background with no standard input and its standard output and error
// in one file; killed when it has not ended by the time it is waited for, and when the object
// goes (a case that fails on the way ends it too).
class BackgroundProgram {
  public:
    BackgroundProgram(const std::string& program, std::vector<std::string> arguments,
                      std::string outPath);
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;
    ~BackgroundProgram();

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // True once the program has ended by itself (Wait then gives its exit code at once).
    bool Ended();
    // Waits up to timeoutMs for text to appear in the output.
    bool WaitFor(const std::string& text, int timeoutMs) const;
    // Sends SIGINT, as Ctrl-C on a terminal would.
    void Interrupt() const;
    void Signal(int number) const;
    // The exit code, or -1 when the program did not end within timeoutMs (it is then killed).
    int Wait(int timeoutMs);
    std::string Output() const { return ReadText(outPath_); }

  private:
    void Stop();

    static constexpr int POLL_MS = 20;
    pid_t pid_ = -1;
    int exitCode_ = -1;
    bool ended_ = false;
    std::string outPath_;
};

}  // namespace stb::test
