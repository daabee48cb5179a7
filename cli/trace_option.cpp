// The trace of the command's ports, started before the command runs.
#include "cli/trace_option.h"

#include <iostream>

#include "cli/exit_codes.h"
#include "link/line_trace.h"

namespace stb::cli {

void TraceOption::AddTo(CLI::App& command) {
    command.add_option("--trace", path_,
                       "Write every byte on the serial line, the line settings and the port's "
                       "identity to FILE, for a port that misbehaves (README)");
}

std::optional<int> TraceOption::Start() const {
    if (path_.empty()) {
        return std::nullopt;
    }
    std::string why;
    std::shared_ptr<LineTrace> trace = LineTrace::Create(path_, why);
    if (!trace) {
        std::cerr << "stbflash: " << why << '\n';
        return EXIT_USAGE;
    }
    SetProgramLineTrace(std::move(trace));
    return std::nullopt;
}

}  // namespace stb::cli
