// --trace FILE of every subcommand that opens a port: the program's serial ports write their
// trace (link/line_trace.h) to FILE.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace stb::cli {

class TraceOption {
  public:
    void AddTo(CLI::App& command);
    // After the parse, before the subcommand runs: starts the trace asked for. The usage exit
    // code, said on stderr, when its file cannot be written; none when the command may run.
    std::optional<int> Start() const;

  private:
    std::string path_;
};

}  // namespace stb::cli
