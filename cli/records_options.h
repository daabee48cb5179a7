// The options that choose where job records go, shared by every subcommand that runs or reads
// jobs: --records FILE and --records-server URL.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace stb::cli {

struct RecordsOptions {
    std::string file;    // empty: STBFLASH_RECORDS or the state folder's file
    std::string server;  // empty: the settings file's, if any
};

void AddRecordsOptions(CLI::App& command, RecordsOptions& options);

}  // namespace stb::cli
