// What the benchmark harnesses share about the programs they run: starting one with its output
// where they want it, reading the first line it prints, and putting figures into table cells.
#pragma once

#include <sys/time.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace stb::bench {

struct Child {
    pid_t pid = -1;
    int stdoutFd = -1;
};

// Starts args with stdout to a pipe (pipeStdout) or appended to logPath, stderr to logPath.
bool Spawn(const std::vector<std::string>& args, const std::string& logPath, bool pipeStdout,
           Child& child);
// Reads fd up to its first line's end.
std::string FirstLine(int fd);
double Seconds(const timeval& t);
std::string Fixed(double value, int digits);

}  // namespace stb::bench
