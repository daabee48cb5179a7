// What stbflash says when the words around the subcommand are wrong: no subcommand, an unknown or
// mistyped one (with the nearest name), an option the subcommand does not take (with the
// nearest one), `stbflash help [SUBCOMMAND]`, and -v, which it does not take. The other usage
// errors after a subcommand are the argument parser's words, in a line of ours.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace stb::cli {

// `stbflash help` and `stbflash help SUBCOMMAND` (arguments without the program's name): prints
// the help on stdout and gives the exit code; none when the arguments ask for no help.
std::optional<int> AnswerHelp(CLI::App& app, const std::vector<std::string>& arguments);

// After a parse that failed: prints what was wrong on stderr, in words that name the subcommands
// and the nearest one where no subcommand was chosen, or the mistyped options and the nearest
// ones where one was, and returns the usage exit code.
int ExplainUsageError(CLI::App& app, const CLI::ParseError& error,
                      const std::vector<std::string>& arguments);

}  // namespace stb::cli
