// The window programs' options and their words.
#include "ui/wizard/window_arguments.h"

#include "link/line_trace.h"

namespace stb {
namespace {

constexpr char TRACE_OPTION[] = "--trace";

}  // namespace

WindowArguments ParseWindowArguments(const std::vector<std::string>& words,
                                     const ToolkitOption& toolkitOption) {
    WindowArguments arguments;
    for (std::size_t at = 0; at < words.size() && arguments.error.empty(); ++at) {
        const std::string& word = words[at];
        if (word == "-h" || word == "--help" || word == "/?") {
            arguments.help = true;
        } else if (word == "-v" || word == "--version") {
            arguments.version = true;
        } else if (word == TRACE_OPTION) {
            if (at + 1 == words.size() || words[at + 1].empty()) {
                arguments.error = std::string(TRACE_OPTION) + " needs a FILE";
            } else {
                arguments.tracePath = words[++at];
            }
        } else if (word.rfind(std::string(TRACE_OPTION) + "=", 0) == 0) {
            arguments.tracePath = word.substr(sizeof TRACE_OPTION);
            if (arguments.tracePath.empty()) {
                arguments.error = std::string(TRACE_OPTION) + " needs a FILE";
            }
        } else if (const int taken = toolkitOption ? toolkitOption(words, at) : 0; taken > 0) {
            at += static_cast<std::size_t>(taken) - 1;
        } else if (!word.empty() && word[0] == '-') {
            arguments.error = "unknown option '" + word + "'";
        } else {
            arguments.error = "unexpected argument '" + word + "'";
        }
    }
    return arguments;
}

std::string WindowProgramHelp(const char* name, const char* description) {
    return std::string("Usage: ") + name + " [options]\n" + description +
           "\n\nOptions:\n"
           "  -h, --help     Displays help on commandline options.\n"
           "  -v, --version  Displays version information.\n"
           "  --trace FILE   Writes every byte on the serial line, the line settings and the\n"
           "                 port's identity to FILE, for a port that misbehaves.\n";
}

std::string WindowUsageError(const char* name, const std::string& error) {
    return std::string(name) + ": " + error + "\nTry '" + name + " --help' for the options.\n";
}

bool StartRequestedTrace(const WindowArguments& arguments, std::string& why) {
    if (arguments.tracePath.empty()) {
        return true;
    }
    std::shared_ptr<LineTrace> trace = LineTrace::Create(arguments.tracePath, why);
    if (!trace) {
        return false;
    }
    SetProgramLineTrace(std::move(trace));
    return true;
}

}  // namespace stb
