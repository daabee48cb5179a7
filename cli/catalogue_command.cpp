// `stbflash catalogue [--type TYPE] [--json] DIR`: every image of a folder checked as `info`
// checks one, the receivers each is for, then every problem of the folder.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/json_events.h"
#include "common/printable_text.h"
#include "image/image_catalogue.h"

namespace stb::cli {
namespace {

struct CatalogueOptions {
    std::string folder;
    std::string type;
    bool json = false;
};

const char* ProblemKindName(CatalogueProblemKind kind) {
    switch (kind) {
        case CatalogueProblemKind::FolderUnreadable:
            return "folderUnreadable";
        case CatalogueProblemKind::TooManyImages:
            return "tooManyImages";
        case CatalogueProblemKind::Damaged:
            return "damaged";
        case CatalogueProblemKind::ForNoReceiver:
            return "forNoReceiver";
        case CatalogueProblemKind::SameReceivers:
            return "sameReceivers";
    }
    return "?";
}

std::string TypesText(const CatalogueImage& image) {
    std::string text;
    for (const UpgradeTypeItem& item : image.upgradeTypes) {
        text += (text.empty() ? "\"" : ", \"") + PrintableText(item.text) + "\"";
    }
    return text;
}

void PrintText(const ImageCatalogue& catalogue, const std::string& type) {
    std::printf("Catalogue:   %s\n", catalogue.folder.c_str());
    for (const CatalogueImage& image : catalogue.images) {
        std::printf("\n%s\n", image.path.c_str());
        std::printf("  SHA-256:      %s\n", image.sha256.c_str());
        std::printf("  SN:           %s\n", PrintableText(image.snText).c_str());
        std::printf("  For:          %s\n", PrintableText(ReceiversText(image, type)).c_str());
        std::printf("  Upgrade Type: %s\n", TypesText(image).c_str());
    }
    if (catalogue.images.empty()) {
        std::printf("\nNo image.\n");
    }
    if (!catalogue.problems.empty()) {
        std::printf("\nProblems:\n");
    }
    for (const CatalogueProblem& problem : catalogue.problems) {
        std::printf("  %s\n", PrintableText(problem.text).c_str());
    }
}

JsonObject CatalogueJson(const ImageCatalogue& catalogue, const std::string& type) {
    JsonObject images = JsonObject::array();
    for (const CatalogueImage& image : catalogue.images) {
        JsonObject types = JsonObject::array();
        for (const UpgradeTypeItem& item : image.upgradeTypes) {
            types.push_back(PrintableText(item.text));
        }
        images.push_back({{"file", image.path},
                          {"sha256", image.sha256},
                          {"snText", PrintableText(image.snText)},
                          {"flashSize", image.flashSize},
                          {"receivers", PrintableText(ReceiversText(image, type))},
                          {"upgradeTypes", types}});
    }
    JsonObject problems = JsonObject::array();
    for (const CatalogueProblem& problem : catalogue.problems) {
        problems.push_back({{"kind", ProblemKindName(problem.kind)},
                            {"files", problem.paths},
                            {"text", PrintableText(problem.text)}});
    }
    return {{"folder", catalogue.folder}, {"images", images}, {"problems", problems}};
}

int RunCatalogue(const CatalogueOptions& options) {
    const ImageCatalogue catalogue = ReadImageCatalogue(options.folder, options.type);
    const int exitCode = catalogue.problems.empty() ? EXIT_OK : EXIT_REJECTED;
    if (!options.json) {
        PrintText(catalogue, options.type);
        return exitCode;
    }
    const std::string summary = std::to_string(catalogue.images.size()) + " images, " +
                                std::to_string(catalogue.problems.size()) + " problems";
    JsonObject result =
        ResultObject("catalogue", exitCode, summary, "",
                     exitCode == EXIT_OK ? "" : "mend or remove the images the problems name");
    result["catalogue"] = CatalogueJson(catalogue, options.type);
    WriteJsonLine(std::cout, result);
    return exitCode;
}

}  // namespace

void AddCatalogueCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<CatalogueOptions>();
    CLI::App* catalogue = app.add_subcommand(
        "catalogue", "Check every image of a folder and list the receivers each is for");
    catalogue->add_option("--type", options->type,
                          "The Upgrade Type whose choice is checked (default: \"allcode\")");
    catalogue->add_flag("--json", options->json, "Print the result as one JSON object (README)");
    catalogue->add_option("DIR", options->folder, "The folder of images (.abs)")->required();
    catalogue->callback(
        [options, &action] { action = [options] { return RunCatalogue(*options); }; });
}

}  // namespace stb::cli
