// `stbflash upgrade --port PORT [--type TYPE] [--yes] [--repeat] [--json|--quiet] [--verbose]
// IMAGE|--catalogue DIR`: the wizard's upgrade from the command line. The image is checked as
// Browse checks it, the Upgrade Type item is chosen as Next takes it, and one job runs from
// connection to reboot; from a catalogue each receiver takes the image made for it once it has
// reported. With --repeat the next receiver follows, and receivers done and failed are counted.
#include <memory>
#include <string>

#include "cli/command_job.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/image_choice.h"
#include "cli/image_job_options.h"
#include "job/device_check.h"
#include "job/job_kit.h"
#include "job/job_runner.h"

namespace stb::cli {
namespace {

struct UpgradeOptions {
    ImageJobOptions shared;
    bool repeat = false;
    bool verify = false;
};

// Until the device can be opened again; false when interrupted first.
bool AwaitPort(const std::string& device, InterruptWatch& watch) {
    return AwaitUsableDevice(device, CheckDevice(device), {},
                             [&watch](std::uint32_t ms) { return !watch.WaitInterruptible(ms); });
}

// Receivers upgraded and failed over a --repeat run.
struct RepeatCount {
    int done = 0;
    int failed = 0;

    std::string Text() const {
        return std::to_string(done) + " upgraded, " + std::to_string(failed) + " failed";
    }
};

// The end of a --repeat run, which Ctrl-C brings: its counts, and the exit code of the worst that
// happened to a receiver (130 for one that Ctrl-C cut short), whatever else was under way.
// cutShort: the summary of the receiver's job that Ctrl-C cut short, if it did.
int FinishRepeat(JobOutput& output, const RepeatCount& count,
                 const JobSummary* cutShort = nullptr) {
    JobSummary summary{EXIT_OK, count.Text(), "", ""};
    if (cutShort != nullptr) {
        summary = {EXIT_INTERRUPTED, "cancelled — " + count.Text() + "; the last was not burnt", "",
                   cutShort->hint};
    } else if (count.failed > 0) {
        summary.exitCode = EXIT_REJECTED;
    }
    output.Say(summary.summary);
    return output.Finish("upgrade", summary, {{"done", count.done}, {"failed", count.failed}});
}

int RunUpgrade(const UpgradeOptions& options) {
    CommandJob job(options.shared.output, JobKind::Upgrade, options.shared.yes);
    JobOutput& output = job.output();
    InterruptWatch& watch = job.watch();
    // A --repeat run that waits for receivers keeps no record of each try that found none.
    if (const std::optional<int> refused = PrepareImageJob(job, options.shared, options.repeat)) {
        return *refused;
    }
    job.state().choices.readBack = options.verify;
    RepeatCount count;
    for (;;) {
        job.Begin();
        if (watch.interrupted()) {
            return FinishRepeat(output, count);
        }
        const JobEnd end = job.Run();
        if (end.succeeded) {
            job.kit().RebootAfterBurn();
        }
        const JobSummary summary = Summarize(output.facts());
        if (!options.repeat) {
            return job.Finish(summary);
        }
        if (summary.exitCode == EXIT_INTERRUPTED) {
            // A handshake that no receiver had answered yet cut nothing short: the moment of
            // the Ctrl-C between its tries and the pause between receivers is not to be seen.
            const bool receiverThere =
                end.failedStage != JobStage::OpenPort && end.failedStage != JobStage::Connect;
            return FinishRepeat(output, count, receiverThere ? &summary : nullptr);
        }
        if (end.PortFailed() && count.done + count.failed == 0) {
            return job.Finish(summary);  // a wrong port: no receiver will come
        }
        if (end.PortFailed()) {
            // The port has gone (an adapter unplugged): said once, then waited for quietly.
            output.Say("The port " + output.facts().port +
                       " is gone; waiting for it to come back (Ctrl-C ends).");
            if (!AwaitPort(job.state().choices.portDevice, watch)) {
                return FinishRepeat(output, count);
            }
            continue;
        }
        if (end.NoReceiver()) {
            output.Say("No receiver yet on " + output.facts().port + "; waiting on (Ctrl-C ends).");
            continue;
        }
        if (end.ImageLost()) {
            // The image changed or went before any receiver was reached: no receiver failed, and
            // none is flashed until the run starts again with the image meant, as a station does.
            const JobSummary lost{EXIT_REJECTED,
                                  "the image file changed since it was checked — " + count.Text() +
                                      "; restart the run with the image you mean",
                                  summary.reason, ""};
            output.Say(lost.summary);
            return output.Finish("upgrade", lost, {{"done", count.done}, {"failed", count.failed}});
        }
        if (end.succeeded) {
            ++count.done;
        } else {
            ++count.failed;
            output.Say("This receiver: " + SummaryLine(summary));
        }
        output.Say("So far " + count.Text() + ". Next receiver in " +
                   std::to_string(NEXT_JOB_WAIT_MS / 1000) + " s (Ctrl-C ends).");
        if (watch.WaitInterruptible(NEXT_JOB_WAIT_MS)) {
            return FinishRepeat(output, count);
        }
    }
}

}  // namespace

void AddUpgradeCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<UpgradeOptions>();
    CLI::App* upgrade =
        app.add_subcommand("upgrade", "Write an image into a receiver's flash and reboot it");
    AddImageJobOptions(
        *upgrade, options->shared, UPGRADE_TYPE_HELP,
        {{"--verify", &options->verify,
          "After the burn, read back what was written and compare it with the image"},
         {"--repeat", &options->repeat,
          "After each receiver, wait 15 s and upgrade the next one, counting them, until Ctrl-C"}},
        true);
    upgrade->callback([options, &action] { action = [options] { return RunUpgrade(*options); }; });
}

}  // namespace stb::cli
