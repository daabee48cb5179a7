// `stbflash verify --port PORT [--type TYPE] [--yes] [--json|--quiet] [--verbose] IMAGE`: whether a
// receiver's flash holds an image, without writing anything. The image and type are taken as
// `upgrade` takes them; the spans that upgrade would write are read back and compared byte for
// byte.
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/job_output.h"
#include "cli/job_records.h"
#include "cli/job_session.h"
#include "job/job_runner.h"

namespace stb::cli {
namespace {

struct VerifyOptions {
    std::string port;
    std::string type;
    std::string imagePath;
    bool yes = false;
    OutputOptions output;
    RecordsOptions records;
};

int RunVerify(const VerifyOptions& options) {
    JobControl control;
    InterruptWatch watch(control);
    JobOutput output(options.output, JobKind::Verify, control, watch, options.yes);
    auto state = std::make_unique<JobState>();
    if (const int refused = ChooseImage(options.imagePath, options.type, *state, output.events());
        refused != EXIT_OK) {
        return refused == EXIT_USAGE ? refused : output.Finish("verify", Summarize(output.facts()));
    }
    output.Say("Port: " + ChoosePort(options.port, state->choices));
    if (const std::optional<JobSummary> refused =
            RefuseUnlistedPort(options.port, state->choices)) {
        return output.Finish("verify", *refused);
    }
    const std::unique_ptr<JobEvents> records =
        MakeJobRecords(options.records, {state->choices.image.snText, "", false},
                       [&watch] { return watch.interrupted(); });
    if (records) {
        output.AddListener(*records);
    }
    ReceiverSession session(output.MakeLogSink());
    control.BeginJob(session);
    // Nothing was written, so the receiver is not rebooted; the port closes with the session.
    const bool equal = VerifyJob({*state, output.events(), control, session});
    if (watch.interrupted()) {
        output.MarkInterrupted();
    }
    if (equal) {
        output.Say("The receiver's flash holds the image.");
    }
    return output.Finish("verify", Summarize(output.facts()));
}

}  // namespace

void AddVerifyCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<VerifyOptions>();
    CLI::App* verify =
        app.add_subcommand("verify", "Compare a receiver's flash with an image, writing nothing");
    AddPortOption(*verify, options->port);
    verify->add_option("--type", options->type,
                       "Upgrade Type whose spans are compared: \"allcode\", \"allcode + "
                       "bootloader\" or a chunk's name (default: the first item)");
    verify->add_flag("--yes", options->yes, "Answer the block-list question Yes");
    AddOutputOptions(*verify, options->output);
    AddRecordsOptions(*verify, options->records);
    verify->add_option("IMAGE", options->imagePath, "The image file (.abs)")->required();
    verify->callback([options, &action] { action = [options] { return RunVerify(*options); }; });
}

}  // namespace stb::cli
