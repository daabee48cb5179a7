// What upgrade and verify share: the options that name the image, its Upgrade Type, the port
// and the answer to the block-list question, and the steps from them to a job that may run.
#pragma once

#include <CLI/CLI.hpp>
#include <initializer_list>
#include <optional>
#include <string>

#include "cli/command_job.h"
#include "cli/job_output.h"
#include "cli/records_options.h"

namespace stb::cli {

struct ImageJobOptions {
    std::string port;
    std::string type;
    std::string imagePath;
    std::string catalogueFolder;  // in place of imagePath: each receiver's image from this folder
    bool yes = false;
    OutputOptions output;
    RecordsOptions records;
};

// A flag of the subcommand's own, declared among the shared ones after --yes.
struct OwnFlag {
    const char* name;
    bool* value;
    const char* help;
};

// --port, --type (with typeHelp), --yes, the subcommand's own flags, the output and records
// options and the IMAGE; with takesCatalogue also --catalogue DIR in the IMAGE's place.
void AddImageJobOptions(CLI::App& command, ImageJobOptions& options, const char* typeHelp,
                        std::initializer_list<OwnFlag> ownFlags = {}, bool takesCatalogue = false);

// The image checked and its type taken (or the catalogue read, checked and refused at start when
// a receiver could be given either of two images), the port taken and the records begun; the
// exit code of a refusal, or none when the job may run. waitingForReceivers: a loop of jobs,
// whose tries that find no receiver keep no record.
std::optional<int> PrepareImageJob(CommandJob& job, const ImageJobOptions& options,
                                   bool waitingForReceivers);

}  // namespace stb::cli
