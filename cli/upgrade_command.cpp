// `stbflash upgrade --port PORT [--type TYPE] [--yes] [--verify] [--verbose] [--repeat] IMAGE`:
// the wizard's upgrade from the command line. The image is checked as Browse checks it, the
// Upgrade Type item is chosen as Next takes it, and one job runs from connection to reboot.
#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/console_job_view.h"
#include "cli/exit_codes.h"
#include "cli/job_records.h"
#include "cli/job_session.h"
#include "common/clock.h"
#include "job/job_runner.h"
#include "protocol/stb_commands.h"

namespace stb::cli {
namespace {

struct UpgradeOptions {
    std::string port;
    std::string type;
    std::string imagePath;
    bool yes = false;
    bool verbose = false;
    bool repeat = false;
    bool verify = false;
    RecordsOptions records;
};

int RunUpgrade(const UpgradeOptions& options) {
    JobControl control;
    InterruptWatch watch(control);
    ConsoleJobView view(control, options.yes);
    view.TellBurnsTo(watch);
    auto state = std::make_unique<JobState>();
    if (const int refused = ChooseImage(options.imagePath, options.type, *state, view);
        refused != EXIT_OK) {
        return refused;
    }
    state->setup.readBack = options.verify;
    ChoosePort(options.port, state->setup);
    JobEventFanOut events(view);
    const std::unique_ptr<JobEvents> records =
        MakeJobRecords(options.records, state->setup.image.snText);
    if (records) {
        events.Add(*records);
    }
    for (;;) {
        ReceiverSession session(options.verbose ? VerboseLogSink() : LogSink{});
        view.BeginJob(session.port());
        state->transferStarted.store(false);
        control.BeginJob(session);
        if (watch.interrupted()) {
            return EXIT_REJECTED;
        }
        if (!UpgradeJob({*state, events, control, session})) {
            return EXIT_REJECTED;
        }
        SleepMs(REBOOT_PAUSE_MS);
        CloseLink(session);
        if (!options.repeat) {
            return EXIT_OK;
        }
        std::cout << "Next job in " << NEXT_JOB_WAIT_MS / 1000 << " s (Ctrl-C ends).\n"
                  << std::flush;
        if (watch.WaitInterruptible(NEXT_JOB_WAIT_MS)) {
            return EXIT_OK;
        }
    }
}

}  // namespace

void AddUpgradeCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<UpgradeOptions>();
    CLI::App* upgrade =
        app.add_subcommand("upgrade", "Write an image into a receiver's flash and reboot it");
    AddPortOption(*upgrade, options->port);
    upgrade->add_option("--type", options->type,
                        "Upgrade Type: \"allcode\", \"allcode + bootloader\" or a chunk's name "
                        "(default: the first item)");
    upgrade->add_flag("--yes", options->yes, "Answer the block-list question Yes");
    upgrade->add_flag("--verify", options->verify,
                      "After the burn, read back what was written and compare it with the image");
    upgrade->add_flag("--verbose", options->verbose, "Print the protocol's diagnostic lines");
    AddRecordsOptions(*upgrade, options->records);
    upgrade->add_flag("--repeat", options->repeat,
                      "After a success, wait 15 s and upgrade the next receiver, until Ctrl-C");
    upgrade->add_option("IMAGE", options->imagePath, "The image file (.abs)")->required();
    upgrade->callback([options, &action] { action = [options] { return RunUpgrade(*options); }; });
}

}  // namespace stb::cli
