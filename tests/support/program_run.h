// Runs one of the project's programs as a process, as a person or a script would, and keeps
// what it printed.
#pragma once

#include <string>

namespace stb::test {

struct ProgramRun {
    int exitCode = -1;  // -1 when the program did not end by itself
    std::string out;
    std::string err;
};

// Runs "program arguments" through the shell with no standard input; its standard output and
// error go through the files outPath and errPath. The arguments are joined as given.
ProgramRun RunProgram(const std::string& program, const std::string& arguments,
                      const std::string& outPath, const std::string& errPath);

std::string ReadText(const std::string& path);

}  // namespace stb::test
