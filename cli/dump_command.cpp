// `stbflash dump --port PORT [--json|--quiet] [--verbose] OUTPUT`: the receiver's whole flash
// into a file, which is replaced only once the dump is complete.
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/job_output.h"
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
    OutputOptions output;
    RecordsOptions records;
};

int RunDump(const DumpOptions& options) {
    JobControl control;
    InterruptWatch watch(control);
    JobOutput output(options.output, JobKind::Dump, control, watch, false);
    auto state = std::make_unique<JobState>();
    state->setup.mode = JobKind::Dump;
    state->setup.image.filePath = options.outputPath;
    if (!PrepareDumpOutput(state->setup, output.events())) {
        return output.Finish("dump", Summarize(output.facts()));
    }
    output.Say("Port: " + ChoosePort(options.port, state->setup));
    const std::unique_ptr<JobEvents> records = MakeJobRecords(options.records, {"", "", false});
    if (records) {
        output.AddListener(*records);
    }
    ReceiverSession session(output.MakeLogSink());
    control.BeginJob(session);
    // No reboot after a dump; the port simply closes with the session.
    const bool dumped = DumpJob({*state, output.events(), control, session});
    if (watch.interrupted()) {
        output.MarkInterrupted();
    }
    if (!dumped) {
        return output.Finish("dump", Summarize(output.facts()));
    }
    ImageFile written;
    written.Open(options.outputPath);
    const std::uint64_t bytes = written.Length();
    output.Say(std::to_string(bytes) + " bytes written to " + options.outputPath);
    return output.Finish("dump", Summarize(output.facts()),
                         {{"output", options.outputPath}, {"bytes", bytes}});
}

}  // namespace

void AddDumpCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<DumpOptions>();
    CLI::App* dump = app.add_subcommand("dump", "Read a receiver's whole flash into a file");
    AddPortOption(*dump, options->port);
    AddOutputOptions(*dump, options->output);
    AddRecordsOptions(*dump, options->records);
    dump->add_option("OUTPUT", options->outputPath, "The file to write")->required();
    dump->callback([options, &action] { action = [options] { return RunDump(*options); }; });
}

}  // namespace stb::cli
