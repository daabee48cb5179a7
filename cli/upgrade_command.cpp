// `stbflash upgrade --port PORT [--type TYPE] [--yes] [--repeat] [--json|--quiet] [--verbose]
// IMAGE`: the wizard's upgrade from the command line. The image is checked as Browse checks it,
// the Upgrade Type item is chosen as Next takes it, and one job runs from connection to reboot;
// with --repeat the next receiver follows, and receivers done and failed are counted.
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/job_output.h"
#include "cli/job_records.h"
#include "cli/job_session.h"
#include "common/clock.h"
#include "job/job_runner.h"
#include "protocol/stb_commands.h"
#include "station/device_check.h"

namespace stb::cli {
namespace {

// With --repeat, a port that is gone (an adapter unplugged between receivers) is tried again
// after this pause.
constexpr std::uint32_t PORT_RETRY_MS = 1000;

struct UpgradeOptions {
    std::string port;
    std::string type;
    std::string imagePath;
    bool yes = false;
    bool repeat = false;
    bool verify = false;
    OutputOptions output;
    RecordsOptions records;
};

// Until the device can be opened again; false when interrupted first.
bool AwaitPort(const std::string& device, InterruptWatch& watch) {
    while (CheckDevice(device).trouble != DeviceTrouble::None) {
        if (watch.WaitInterruptible(PORT_RETRY_MS)) {
            return false;
        }
    }
    return true;
}

// Receivers upgraded and failed over a --repeat run.
struct RepeatCount {
    int done = 0;
    int failed = 0;

    std::string Text() const {
        return std::to_string(done) + " upgraded, " + std::to_string(failed) + " failed";
    }
};

// The end of a --repeat run: its counts, and the exit code of the worst that happened.
int FinishRepeat(JobOutput& output, const RepeatCount& count, bool interruptedInAJob) {
    JobSummary summary{EXIT_OK, count.Text(), "", ""};
    if (interruptedInAJob) {
        summary = {EXIT_INTERRUPTED, "cancelled — " + count.Text() + "; the last was not burnt", "",
                   ""};
    } else if (count.failed > 0) {
        summary.exitCode = EXIT_REJECTED;
    }
    output.Say(summary.summary);
    return output.Finish("upgrade", summary, {{"done", count.done}, {"failed", count.failed}});
}

int RunUpgrade(const UpgradeOptions& options) {
    JobControl control;
    InterruptWatch watch(control);
    JobOutput output(options.output, JobKind::Upgrade, control, watch, options.yes);
    auto state = std::make_unique<JobState>();
    if (const int refused = ChooseImage(options.imagePath, options.type, *state, output.events());
        refused != EXIT_OK) {
        return refused == EXIT_USAGE ? refused
                                     : output.Finish("upgrade", Summarize(output.facts()));
    }
    state->choices.readBack = options.verify;
    output.Say("Port: " + ChoosePort(options.port, state->choices));
    if (const std::optional<JobSummary> refused =
            RefuseUnlistedPort(options.port, state->choices)) {
        return output.Finish("upgrade", *refused);
    }
    // A --repeat run that waits for receivers keeps no record of each try that found none.
    const std::unique_ptr<JobEvents> records =
        MakeJobRecords(options.records, {state->choices.image.snText, "", options.repeat},
                       [&watch] { return watch.interrupted(); });
    if (records) {
        output.AddListener(*records);
    }
    RepeatCount count;
    for (;;) {
        ReceiverSession session(output.MakeLogSink());
        state->transferStarted.store(false);
        control.BeginJob(session);
        if (watch.interrupted()) {
            return FinishRepeat(output, count, false);
        }
        const bool upgraded = UpgradeJob({*state, output.events(), control, session});
        if (watch.interrupted()) {
            output.MarkInterrupted();
        }
        if (upgraded) {
            SleepMs(REBOOT_PAUSE_MS);
            CloseLink(session);
        }
        const JobSummary summary = Summarize(output.facts());
        if (!options.repeat) {
            return output.Finish("upgrade", summary);
        }
        if (summary.exitCode == EXIT_INTERRUPTED) {
            return FinishRepeat(output, count, true);
        }
        if (output.facts().failedStage == JobStage::OpenPort && count.done + count.failed == 0) {
            return output.Finish("upgrade", summary);  // a wrong port: no receiver will come
        }
        if (output.facts().failedStage == JobStage::OpenPort) {
            // The port has gone (an adapter unplugged): said once, then waited for quietly.
            output.Say("The port " + output.facts().port +
                       " is gone; waiting for it to come back (Ctrl-C ends).");
            if (!AwaitPort(state->choices.portDevice, watch)) {
                return FinishRepeat(output, count, false);
            }
            continue;
        }
        if (FoundNoReceiver(output.facts().failedStage, output.facts().code)) {
            output.Say("No receiver yet on " + output.facts().port + "; waiting on (Ctrl-C ends).");
            continue;
        }
        if (upgraded) {
            ++count.done;
        } else {
            ++count.failed;
            output.Say("This receiver: " + SummaryLine(summary));
        }
        output.Say("So far " + count.Text() + ". Next receiver in " +
                   std::to_string(NEXT_JOB_WAIT_MS / 1000) + " s (Ctrl-C ends).");
        if (watch.WaitInterruptible(NEXT_JOB_WAIT_MS)) {
            return FinishRepeat(output, count, false);
        }
    }
}

}  // namespace

void AddUpgradeCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<UpgradeOptions>();
    CLI::App* upgrade =
        app.add_subcommand("upgrade", "Write an image into a receiver's flash and reboot it");
    AddPortOption(*upgrade, options->port);
    upgrade->add_option("--type", options->type, UPGRADE_TYPE_HELP);
    upgrade->add_flag("--yes", options->yes, "Answer the block-list question Yes");
    upgrade->add_flag("--verify", options->verify,
                      "After the burn, read back what was written and compare it with the image");
    upgrade->add_flag("--repeat", options->repeat,
                      "After each receiver, wait 15 s and upgrade the next one, counting them, "
                      "until Ctrl-C");
    AddOutputOptions(*upgrade, options->output);
    AddRecordsOptions(*upgrade, options->records);
    upgrade->add_option("IMAGE", options->imagePath, "The image file (.abs)")->required();
    upgrade->callback([options, &action] { action = [options] { return RunUpgrade(*options); }; });
}

}  // namespace stb::cli
