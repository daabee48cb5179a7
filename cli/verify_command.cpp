// `stbflash verify --port PORT [--type TYPE] [--yes] [--verbose] IMAGE`: whether a receiver's
// flash holds an image, without writing anything. The image and type are taken as `upgrade`
// takes them; the spans that upgrade would write are read back and compared byte for byte.
#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/console_job_view.h"
#include "cli/exit_codes.h"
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
    bool verbose = false;
    RecordsOptions records;
};

int RunVerify(const VerifyOptions& options) {
    JobControl control;
    InterruptWatch watch(control);
    ConsoleJobView view(control, options.yes);
    auto state = std::make_unique<JobState>();
    if (const int refused = ChooseImage(options.imagePath, options.type, *state, view);
        refused != EXIT_OK) {
        return refused;
    }
    ChoosePort(options.port, state->setup);
    JobEventFanOut events(view);
    const std::unique_ptr<JobEvents> records =
        MakeJobRecords(options.records, state->setup.image.snText);
    if (records) {
        events.Add(*records);
    }
    ReceiverSession session(options.verbose ? VerboseLogSink() : LogSink{});
    view.BeginJob(session.port());
    control.BeginJob(session);
    // Nothing was written, so the receiver is not rebooted; the port closes with the session.
    const bool equal = VerifyJob({*state, events, control, session});
    view.EndOpenLine();
    if (!equal) {
        return EXIT_REJECTED;
    }
    std::cout << "The receiver's flash holds the image.\n";
    return EXIT_OK;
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
    verify->add_flag("--verbose", options->verbose, "Print the protocol's diagnostic lines");
    AddRecordsOptions(*verify, options->records);
    verify->add_option("IMAGE", options->imagePath, "The image file (.abs)")->required();
    verify->callback([options, &action] { action = [options] { return RunVerify(*options); }; });
}

}  // namespace stb::cli
