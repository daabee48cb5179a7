// The options and the first steps of upgrade and verify.
#include "cli/image_job_options.h"

#include "cli/exit_codes.h"
#include "cli/image_choice.h"
#include "cli/port_choice.h"

namespace stb::cli {

// Registers references into options and each flag's value pointer, which parsing writes later, so
// they must outlive the parse. The ownFlags list itself is only read here.
void AddImageJobOptions(CLI::App& command, ImageJobOptions& options, const char* typeHelp,
                        std::initializer_list<OwnFlag> ownFlags) {
    AddPortOption(command, options.port);
    command.add_option("--type", options.type, typeHelp);
    command.add_flag("--yes", options.yes, "Answer the block-list question Yes");
    for (const OwnFlag& flag : ownFlags) {
        command.add_flag(flag.name, *flag.value, flag.help);
    }
    AddOutputOptions(command, options.output);
    AddRecordsOptions(command, options.records);
    command.add_option("IMAGE", options.imagePath, "The image file (.abs)")->required();
}

// An empty result means go on; a value is the exit code to return at once. The image comes first,
// so a refused one never gets as far as taking the port.
std::optional<int> PrepareImageJob(CommandJob& job, const ImageJobOptions& options,
                                   bool waitingForReceivers) {
    if (const int refused =
            ChooseImage(options.imagePath, options.type, job.state(), job.output().events());
        refused != EXIT_OK) {
        // ChooseImage has already told a wrong type on stderr, so the usage code is returned
        // without a summary.
        return refused == EXIT_USAGE ? refused : job.Finish(Summarize(job.output().facts()));
    }
    if (const std::optional<int> refused = job.TakePort(options.port)) {
        return refused;
    }
    // Needs the state that ChooseImage filled, for the image's SN text.
    job.KeepRecords(options.records, {job.state().choices.image.snText, "", waitingForReceivers});
    return std::nullopt;
}

}  // namespace stb::cli
