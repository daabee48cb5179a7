// `stbflash upgrade --port PORT [--type TYPE] [--yes] [--verbose] [--repeat] IMAGE`: the
// wizard's upgrade from the command line. The image is checked as Browse checks it, the Upgrade
// Type item is chosen as Next takes it, and one job runs from connection to reboot.
#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/console_job_view.h"
#include "cli/exit_codes.h"
#include "cli/job_session.h"
#include "common/clock.h"
#include "image/image_browse.h"
#include "image/upgrade_selection.h"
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
};

// The list item whose text is type; the first item, as the wizard chooses, when none is given.
bool ChooseType(const std::string& type, SetupImage& setup) {
    if (type.empty()) {
        setup.typeIndex = 0;
        return true;
    }
    for (std::size_t k = 0; k < setup.upgradeTypes.size(); ++k) {
        if (setup.upgradeTypes[k].text == type) {
            setup.typeIndex = static_cast<std::int32_t>(k);
            return true;
        }
    }
    std::cerr << "stbflash: the image has no Upgrade Type \"" << type << "\"; it offers:";
    for (const UpgradeTypeItem& item : setup.upgradeTypes) {
        std::cerr << " \"" << item.text << "\"";
    }
    std::cerr << "\n";
    return false;
}

int RunUpgrade(const UpgradeOptions& options) {
    JobControl control;
    InterruptWatch watch(control);
    ConsoleJobView view(control, options.yes);
    view.TellBurnsTo(watch);
    auto state = std::make_unique<JobState>();
    SetupImage& setup = state->setup.image;
    if (!BrowseImage(options.imagePath, setup, state->chunkTable, view)) {
        return EXIT_REJECTED;
    }
    if (!ChooseType(options.type, setup)) {
        return EXIT_USAGE;
    }
    if (!MarkSelection(setup, state->chunkTable, state->writeBootLoader, view)) {
        return EXIT_REJECTED;
    }
    ChoosePort(options.port, state->setup);
    for (;;) {
        ReceiverSession session(options.verbose ? VerboseLogSink() : LogSink{});
        view.BeginJob(session.port());
        state->transferStarted.store(false);
        control.BeginJob(session);
        if (watch.interrupted()) {
            return EXIT_REJECTED;
        }
        if (!UpgradeJob({*state, view, control, session})) {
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
    upgrade
        ->add_option("--port", options->port,
                     "Serial device, or a port number as `stbflash ports` lists them")
        ->required();
    upgrade->add_option("--type", options->type,
                        "Upgrade Type: \"allcode\", \"allcode + bootloader\" or a chunk's name "
                        "(default: the first item)");
    upgrade->add_flag("--yes", options->yes, "Answer the block-list question Yes");
    upgrade->add_flag("--verbose", options->verbose, "Print the protocol's diagnostic lines");
    upgrade->add_flag("--repeat", options->repeat,
                      "After a success, wait 15 s and upgrade the next receiver, until Ctrl-C");
    upgrade->add_option("IMAGE", options->imagePath, "The image file (.abs)")->required();
    upgrade->callback([options, &action] { action = [options] { return RunUpgrade(*options); }; });
}

}  // namespace stb::cli
