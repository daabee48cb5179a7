// stbflash's command line: the subcommands are registered here, parsed with CLI11, and the
// chosen one is run. A parse error is a usage error (exit 2), said in usage_words' words.
#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "build_info.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/trace_option.h"
#include "cli/usage_words.h"

int main(int argc, char** argv) {
    CLI::App app{"Checks, builds and writes firmware images of set-top boxes.", "stbflash"};
    app.set_version_flag("--version", std::string("stbflash ") + stb::BUILD_VERSION);
    app.require_subcommand(1);
    stb::cli::CommandAction action;
    stb::cli::AddInfoCommand(app, action);
    stb::cli::AddCatalogueCommand(app, action);
    stb::cli::AddPackCommand(app, action);
    stb::cli::AddUpgradeCommand(app, action);
    stb::cli::AddDumpCommand(app, action);
    stb::cli::AddVerifyCommand(app, action);
    stb::cli::AddPortsCommand(app, action);
    stb::cli::AddHistoryCommand(app, action);
    stb::cli::AddStationCommand(app, action);
    stb::cli::TraceOption trace;
    for (const char* opensPort : {"upgrade", "dump", "verify", "station"}) {
        trace.AddTo(*app.get_subcommand(opensPort));
    }
    std::vector<std::string> arguments = stb::cli::Utf8Arguments(argc, argv);
    const std::vector<std::string> given(arguments.begin() + (arguments.empty() ? 0 : 1),
                                         arguments.end());
    if (const std::optional<int> helped = stb::cli::AnswerHelp(app, given)) {
        return *helped;
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& error) {
        // Help and version also arrive here, with exit code 0.
        if (error.get_exit_code() == 0) {
            app.exit(error);
            return stb::cli::EXIT_OK;
        }
        return stb::cli::ExplainUsageError(app, error, given);
    }
    if (const std::optional<int> refused = trace.Start()) {
        return *refused;
    }
    return action();
}
