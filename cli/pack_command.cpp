// `stbflash pack LAYOUT.json OUTPUT`: builds an image from a JSON layout and writes it, unless
// the wizard's Browse check would refuse the result.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "build_info.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "common/file_access.h"
#include "common/utf8_path.h"
#include "image/image_acceptance.h"
#include "image/image_builder.h"
#include "image/image_source.h"
#include "image/layout_json.h"

namespace stb::cli {
namespace {

// A layout is a few lines of JSON; anything larger is not one.
constexpr std::uint64_t MAX_LAYOUT_SIZE = 1 << 20;

// Builds an image in memory from a layout file and the data files it names, and writes it only
// after the checks have passed. The loader given to the parser fetches each data file and records
// its path. The built bytes are then inspected, and the output path is compared with the recorded
// inputs. That comparison has to follow parsing, because the list of inputs is complete only then.
// The first failure goes to stderr and ends the run with EXIT_REJECTED.
struct PackOptions {
    std::string layoutPath;
    std::string outputPath;
};

// Returns false with the reason in error. The length is checked before the buffer is sized, so a
// file over the limit costs no memory, while one of exactly maxSize passes. A short read counts as
// a failure, though bytes has already been resized by then.
bool ReadWholeFile(const std::string& path, std::uint64_t maxSize, std::vector<std::uint8_t>& bytes,
                   std::string& error) {
    ImageFile file;
    if (!file.Open(path, error)) {
        return false;
    }
    if (file.Length() > maxSize) {
        error = path + " is larger than " + std::to_string(maxSize) + " bytes";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(file.Length()));
    if (file.ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

// Why output must not be written over: it is no regular file, or it is one of the files the
// image is built from (the layout, a chunk's data), which the write would destroy. Empty when it
// may be written.
std::string OutputRefusal(const std::string& output, const std::vector<std::string>& inputs) {
    std::string why;
    if (!CheckReplaceable(output, why)) {
        return why;
    }
    std::error_code error;
    for (const std::string& input : inputs) {
        // Compares the files themselves, not the spelling of their paths, so an input reached
        // through a link or another path is caught too. With the error argument a failed
        // comparison gives false instead of throwing, which lets an output that does not exist yet
        // pass.
        if (std::filesystem::equivalent(PathFromUtf8(output), PathFromUtf8(input), error)) {
            return output + " is " + input + ", which the image is built from";
        }
    }
    return {};
}

// Meant for a verdict other than Accepted. Any such verdict but a wrong length is explained by the
// chain's fault.
std::string RefusalReason(const ImageInspection& seen) {
    if (seen.verdict == ImageVerdict::WrongLength) {
        return "the image would not be 2 MiB or 4 MiB long";
    }
    return ChainFaultText(seen.chain);
}

int RunPack(const PackOptions& options) {
    std::vector<std::uint8_t> layoutText;
    std::string error;
    if (!ReadWholeFile(options.layoutPath, MAX_LAYOUT_SIZE, layoutText, error)) {
        std::cerr << "pack: " << error << "\n";
        return EXIT_REJECTED;
    }
    // Chunk data files are named relative to the layout file.
    const std::filesystem::path base = PathFromUtf8(options.layoutPath).parent_path();
    std::vector<std::string> inputs = {options.layoutPath};
    // Holds base and inputs by reference, so the loader must not be used after this function
    // returns.
    const LayoutFileLoader loadFile = [&base, &inputs](const std::string& name,
                                                       std::vector<std::uint8_t>& bytes,
                                                       std::string& loadError) {
        const std::filesystem::path given = PathFromUtf8(name);
        // With the layout at boxes/a.json, the name data.bin becomes boxes/data.bin, while an
        // absolute path stays as given. The file is then read through this same entry, so what is
        // loaded is what the output is later compared with.
        inputs.push_back(Utf8FromPath(given.is_absolute() ? given : base / given));
        return ReadWholeFile(inputs.back(), MAX_BUILT_IMAGE_SIZE, bytes, loadError);
    };
    ImageLayout layout;
    const std::string text(layoutText.begin(), layoutText.end());
    if (!ParseImageLayout(text, loadFile, layout, error)) {
        std::cerr << "pack: " << options.layoutPath << ": " << error << "\n";
        return EXIT_REJECTED;
    }
    BuiltImage image;
    if (!BuildImage(layout, image, error)) {
        std::cerr << "pack: " << error << "\n";
        return EXIT_REJECTED;
    }
    MemoryImage built(image.bytes);
    // Inspecting the bytes before the output is touched means that a refused image leaves an
    // existing file as it was.
    const ImageInspection seen = InspectImage(built);
    if (seen.verdict != ImageVerdict::Accepted) {
        std::cerr << "pack: refused, the image would be illegal: " << RefusalReason(seen) << "\n";
        return EXIT_REJECTED;
    }
    if (const std::string refusal = OutputRefusal(options.outputPath, inputs); !refusal.empty()) {
        std::cerr << "pack: refused, " << refusal << "\n";
        return EXIT_REJECTED;
    }
    if (!WriteImageFile(options.outputPath, image.bytes, error)) {
        std::cerr << "pack: " << error << "\n";
        return EXIT_REJECTED;
    }
    std::cout << "wrote " << options.outputPath << ": " << image.bytes.size() << " bytes, "
              << seen.chain.chunks.size() << " chunks\n";
    return EXIT_OK;
}

}  // namespace

// The options are shared by both lambdas, so they outlive this function and are filled in when the
// command line is parsed. The callback only stores the run, which starts when main calls the
// action. action itself is held by reference and must still exist during the parse.
void AddPackCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<PackOptions>();
    CLI::App* pack = app.add_subcommand("pack", "Build an image from a JSON layout");
    pack->add_option("LAYOUT", options->layoutPath, "The layout (.json)")->required();
    pack->add_option("OUTPUT", options->outputPath, "The image file to write")->required();
    pack->footer(std::string("The layout format is described in ") + INSTALLED_DOC_DIR +
                 "/layout.md (docs/layout.md in the sources), with example layouts in " +
                 INSTALLED_DOC_DIR + "/examples.");
    pack->callback([options, &action] { action = [options] { return RunPack(*options); }; });
}

}  // namespace stb::cli
