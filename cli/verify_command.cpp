// `stbflash verify --port PORT [--type TYPE] [--yes] [--json|--quiet] [--verbose] IMAGE`: whether a
// receiver's flash holds an image, without writing anything. The image and type are taken as
// `upgrade` takes them; the spans that upgrade would write are read back and compared byte for
// byte.
#include <memory>
#include <string>

#include "cli/command_job.h"
#include "cli/commands.h"
#include "cli/image_job_options.h"

namespace stb::cli {
namespace {

int RunVerify(const ImageJobOptions& options) {
    CommandJob job(options.output, JobKind::Verify, options.yes);
    if (const std::optional<int> refused = PrepareImageJob(job, options, false)) {
        return *refused;
    }
    job.Begin();
    // Nothing was written, so the receiver is not rebooted; the port closes with the session.
    if (job.Run().succeeded) {
        job.output().Say("The receiver's flash holds the image.");
    }
    return job.Finish(Summarize(job.output().facts()));
}

}  // namespace

void AddVerifyCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<ImageJobOptions>();
    CLI::App* verify =
        app.add_subcommand("verify", "Compare a receiver's flash with an image, writing nothing");
    AddImageJobOptions(*verify, *options,
                       "Upgrade Type whose spans are compared: \"allcode\", \"allcode + "
                       "bootloader\" or a chunk's name (default: the first item)");
    verify->callback([options, &action] { action = [options] { return RunVerify(*options); }; });
}

}  // namespace stb::cli
