// The options and the first steps of upgrade and verify.
#include "cli/image_job_options.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "cli/exit_codes.h"
#include "cli/image_choice.h"
#include "cli/port_choice.h"
#include "common/printable_text.h"
#include "image/image_catalogue.h"

namespace stb::cli {
namespace {

bool SomeImageOffers(const ImageCatalogue& catalogue, const std::string& type) {
    return std::any_of(catalogue.images.begin(), catalogue.images.end(),
                       [&type](const CatalogueImage& image) { return image.Offers(type); });
}

// Images left out are said and the rest go on; a folder that cannot be read, holds no image or
// would give a receiver either of two images is refused before any job.
std::optional<int> TakeCatalogue(CommandJob& job, const ImageJobOptions& options) {
    auto catalogue =
        std::make_shared<ImageCatalogue>(ReadImageCatalogue(options.catalogueFolder, options.type));
    if (!options.type.empty() && !catalogue->images.empty() &&
        !SomeImageOffers(*catalogue, options.type)) {
        std::cerr << "stbflash: no image in the catalogue offers the Upgrade Type \""
                  << PrintableText(options.type) << "\"\n";
        return EXIT_USAGE;
    }
    std::string refusals;
    for (const CatalogueProblem& problem : catalogue->problems) {
        const bool leftOut = problem.kind == CatalogueProblemKind::Damaged ||
                             problem.kind == CatalogueProblemKind::ForNoReceiver;
        if (leftOut) {
            job.output().events().Noted(problem.text);
        } else {
            refusals += (refusals.empty() ? "" : "; ") + problem.text;
        }
    }
    if (!refusals.empty()) {
        return job.Finish({EXIT_REJECTED,
                           "the catalogue " + options.catalogueFolder + " is refused",
                           PrintableText(refusals),
                           "keep one image for each kind of receiver in the folder (`stbflash "
                           "catalogue` lists them)"});
    }
    if (catalogue->images.empty()) {
        return job.Finish({EXIT_REJECTED,
                           "the catalogue " + options.catalogueFolder + " holds no whole image", "",
                           "put the receivers' images (.abs) into the folder"});
    }
    job.state().choices.catalogue = std::move(catalogue);
    job.state().choices.catalogueType = options.type;
    return std::nullopt;
}

// The image, checked, with its type; or the catalogue.
std::optional<int> TakeImages(CommandJob& job, const ImageJobOptions& options) {
    if (options.catalogueFolder.empty() == options.imagePath.empty()) {
        std::cerr << "stbflash: give either an IMAGE or --catalogue DIR\n";
        return EXIT_USAGE;
    }
    if (!options.catalogueFolder.empty()) {
        return TakeCatalogue(job, options);
    }
    if (const int refused =
            ChooseImage(options.imagePath, options.type, job.state(), job.output().events());
        refused != EXIT_OK) {
        return refused == EXIT_USAGE ? refused : job.Finish(Summarize(job.output().facts()));
    }
    return std::nullopt;
}

}  // namespace

void AddImageJobOptions(CLI::App& command, ImageJobOptions& options, const char* typeHelp,
                        std::initializer_list<OwnFlag> ownFlags, bool takesCatalogue) {
    AddPortOption(command, options.port);
    command.add_option("--type", options.type, typeHelp);
    command.add_flag("--yes", options.yes, "Answer the block-list question Yes");
    for (const OwnFlag& flag : ownFlags) {
        command.add_flag(flag.name, *flag.value, flag.help);
    }
    AddOutputOptions(command, options.output);
    AddRecordsOptions(command, options.records);
    CLI::Option* image = command.add_option("IMAGE", options.imagePath, "The image file (.abs)");
    if (!takesCatalogue) {
        image->required();
        return;
    }
    command
        .add_option("--catalogue", options.catalogueFolder,
                    "In place of IMAGE: a folder of images, each receiver given the one made for "
                    "it")
        ->excludes(image);
}

std::optional<int> PrepareImageJob(CommandJob& job, const ImageJobOptions& options,
                                   bool waitingForReceivers) {
    if (const std::optional<int> refused = TakeImages(job, options)) {
        return refused;
    }
    if (const std::optional<int> refused = job.TakePort(options.port)) {
        return refused;
    }
    job.KeepRecords(options.records, {job.state().choices.image.snText, "", waitingForReceivers});
    return std::nullopt;
}

}  // namespace stb::cli
