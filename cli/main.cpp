// stbflash's command line: the subcommands are registered here, parsed with CLI11, and the
// chosen one is run. A parse error is a usage error (exit 2).
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "build_info.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_codes.h"

int main(int argc, char** argv) {
    CLI::App app{"Checks, builds and writes firmware images of set-top boxes.", "stbflash"};
    app.set_version_flag("--version", std::string("stbflash ") + stb::BUILD_VERSION);
    app.require_subcommand(1);
    stb::cli::CommandAction action;
    stb::cli::AddInfoCommand(app, action);
    stb::cli::AddPackCommand(app, action);
    stb::cli::AddUpgradeCommand(app, action);
    stb::cli::AddDumpCommand(app, action);
    stb::cli::AddVerifyCommand(app, action);
    stb::cli::AddPortsCommand(app, action);
    stb::cli::AddHistoryCommand(app, action);
    stb::cli::AddStationCommand(app, action);
    std::vector<std::string> arguments = stb::cli::Utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& error) {
        // Help and version also arrive here, with exit code 0.
        return app.exit(error) == 0 ? stb::cli::EXIT_OK : stb::cli::EXIT_USAGE;
    }
    return action();
}
