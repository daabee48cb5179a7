// Every subcommand of stbflash: each registers its options on the application and, when the
// person chose it, leaves the action that main runs once the arguments are parsed. One file per
// subcommand; adding one is a line here and a line in main.cpp.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace stb::cli {

// Returns the process's exit code (exit_codes.h).
using CommandAction = std::function<int()>;

void AddInfoCommand(CLI::App& app, CommandAction& action);
void AddCatalogueCommand(CLI::App& app, CommandAction& action);
void AddPackCommand(CLI::App& app, CommandAction& action);
void AddUpgradeCommand(CLI::App& app, CommandAction& action);
void AddDumpCommand(CLI::App& app, CommandAction& action);
void AddVerifyCommand(CLI::App& app, CommandAction& action);
void AddPortsCommand(CLI::App& app, CommandAction& action);
void AddHistoryCommand(CLI::App& app, CommandAction& action);
void AddStationCommand(CLI::App& app, CommandAction& action);

}  // namespace stb::cli
