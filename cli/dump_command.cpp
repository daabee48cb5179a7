// `stbflash dump --port PORT [--force] [--json|--quiet] [--verbose] OUTPUT`: the receiver's whole
// flash into a file, which is replaced only once the dump is complete. An existing output is a
// backup a typing slip would wipe: it is replaced only with --force or a Yes on a terminal.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "cli/command_job.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/console_prompt.h"
#include "cli/exit_codes.h"
#include "cli/job_output.h"
#include "cli/port_choice.h"
#include "cli/records_options.h"
#include "common/printable_text.h"
#include "common/utf8_path.h"
#include "image/image_source.h"
#include "job/dump_file_choice.h"

namespace stb::cli {
namespace {

struct DumpOptions {
    std::string port;
    std::string outputPath;
    bool force = false;
    OutputOptions output;
    RecordsOptions records;
};

// What the dump would replace at path, in words: a file, or a link (which the dump replaces
// itself, leaving what it leads to as it is). Empty when nothing is there, and for a folder or
// a device, which the output's own check refuses.
std::string WhatTheDumpWouldReplace(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path at = PathFromUtf8(path);
    std::error_code ec;
    const fs::file_status itself = fs::symlink_status(at, ec);
    const fs::file_status target = fs::status(at, ec);
    const bool regularOrNone = fs::is_regular_file(target) || !fs::exists(target);
    const std::string shown = PrintableText(path);
    if (fs::is_symlink(itself) && regularOrNone) {
        const std::string to = PrintableText(Utf8FromPath(fs::read_symlink(at, ec)));
        return shown + " is a symbolic link to " + to + "; the dump would replace the link (" + to +
               " stays as it is)";
    }
    if (fs::is_regular_file(itself)) {
        const std::uintmax_t bytes = fs::file_size(at, ec);
        return shown + " exists" + (ec ? "" : " (" + std::to_string(bytes) + " bytes)");
    }
    return "";
}

// True to go on: nothing would be replaced, --force was given, or the person said Yes.
bool MayReplace(const DumpOptions& options, std::string& replaced) {
    replaced = WhatTheDumpWouldReplace(options.outputPath);
    if (replaced.empty() || options.force) {
        return true;
    }
    if (options.output.json || !IsTerminal(StandardStream::Input)) {
        return false;
    }
    ConsolePrompt prompt;
    return prompt.AskYesNo(std::string(APPLICATION_TITLE) + ": " + replaced + ". Replace it?");
}

int RunDump(const DumpOptions& options) {
    // Asked before Ctrl-C is watched, so that at the question it ends the program as at any
    // prompt, with nothing opened or written.
    std::string replaced;
    const bool mayReplace = MayReplace(options, replaced);
    CommandJob job(options.output, JobKind::Dump, false);
    JobState& state = job.state();
    state.choices.mode = JobKind::Dump;
    state.choices.image.filePath = options.outputPath;
    if (!mayReplace) {
        return job.Finish({EXIT_REJECTED, "not dumped: " + replaced, "",
                           "name another file, or give --force to replace it"});
    }
    if (!PrepareDumpOutput(state.choices, job.output().events())) {
        return job.Finish(Summarize(job.output().facts()));
    }
    if (const std::optional<int> refused = job.TakePort(options.port)) {
        return *refused;
    }
    job.KeepRecords(options.records, {"", "", false});
    job.Begin();
    // No reboot after a dump; the port simply closes with the session.
    if (!job.Run().succeeded) {
        return job.Finish(Summarize(job.output().facts()));
    }
    ImageFile written;
    written.Open(options.outputPath);
    const std::uint64_t bytes = written.Length();
    job.output().Say(std::to_string(bytes) + " bytes written to " + options.outputPath);
    return job.Finish(Summarize(job.output().facts()),
                      {{"output", options.outputPath}, {"bytes", bytes}});
}

}  // namespace

void AddDumpCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<DumpOptions>();
    CLI::App* dump = app.add_subcommand("dump", "Read a receiver's whole flash into a file");
    AddPortOption(*dump, options->port);
    dump->add_flag("--force", options->force,
                   "Replace an existing OUTPUT without asking (a link is replaced, not what it "
                   "leads to)");
    AddOutputOptions(*dump, options->output);
    AddRecordsOptions(*dump, options->records);
    dump->add_option("OUTPUT", options->outputPath, "The file to write")->required();
    dump->callback([options, &action] { action = [options] { return RunDump(*options); }; });
}

}  // namespace stb::cli
