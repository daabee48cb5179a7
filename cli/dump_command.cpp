// `stbflash dump --port PORT [--verbose] OUTPUT`: the receiver's whole flash into a file, which
// is replaced only once the dump is complete.
#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/console_job_view.h"
#include "cli/exit_codes.h"
#include "cli/job_records.h"
#include "cli/job_session.h"
#include "image/image_source.h"
#include "job/dump_next.h"
#include "job/job_runner.h"

namespace stb::cli {
namespace {

struct DumpOptions {
    std::string port;
    std::string outputPath;
    bool verbose = false;
    RecordsOptions records;
};

int RunDump(const DumpOptions& options) {
    JobControl control;
    InterruptWatch watch(control);
    ConsoleJobView view(control, false);
    auto state = std::make_unique<JobState>();
    state->setup.mode = JobKind::Dump;
    state->setup.image.filePath = options.outputPath;
    if (!PrepareDumpOutput(state->setup, view)) {
        return EXIT_REJECTED;
    }
    ChoosePort(options.port, state->setup);
    JobEventFanOut events(view);
    const std::unique_ptr<JobEvents> records = MakeJobRecords(options.records, "");
    if (records) {
        events.Add(*records);
    }
    ReceiverSession session(options.verbose ? VerboseLogSink() : LogSink{});
    view.BeginJob(session.port());
    control.BeginJob(session);
    // No reboot after a dump; the port simply closes with the session.
    const bool dumped = DumpJob({*state, events, control, session});
    if (!dumped) {
        return EXIT_REJECTED;
    }
    ImageFile written;
    written.Open(options.outputPath);
    std::cout << written.Length() << " bytes written to " << options.outputPath << "\n";
    return EXIT_OK;
}

}  // namespace

void AddDumpCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<DumpOptions>();
    CLI::App* dump = app.add_subcommand("dump", "Read a receiver's whole flash into a file");
    AddPortOption(*dump, options->port);
    dump->add_flag("--verbose", options->verbose, "Print the protocol's diagnostic lines");
    AddRecordsOptions(*dump, options->records);
    dump->add_option("OUTPUT", options->outputPath, "The file to write")->required();
    dump->callback([options, &action] { action = [options] { return RunDump(*options); }; });
}

}  // namespace stb::cli
