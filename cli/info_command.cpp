// `stbflash info IMAGE [--json]`: the wizard's Browse check on a file, then what it found: the
// chunks of the chain, the SN text and the Upgrade Type items.
#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/commands.h"
#include "cli/console_prompt.h"
#include "cli/exit_codes.h"
#include "cli/job_summary.h"
#include "cli/json_events.h"
#include "common/printable_text.h"
#include "image/image_acceptance.h"

namespace stb::cli {
namespace {

// Registers a subcommand whose arguments land in a shared options struct, and stores its run as an
// action for the caller. The run hands the path to AcceptImage, which fills an ImageChoice and an
// ImageInspection; the text table and the JSON object are both rendered from these two alone. The
// prompt given to the check keeps a refusal instead of showing it, so that each output form can
// present it in its own way. A refusal ends with EXIT_REJECTED and a listing with EXIT_OK in
// either form.
constexpr std::uint32_t BYTES_PER_MIB = 1 << 20;

struct InfoOptions {
    std::string imagePath;
    bool json = false;
};

// The JSON object carries these words as well, so changing one changes the "crc" values that
// programs read.
const char* CrcStatusText(CrcStatus status) {
    switch (status) {
        case CrcStatus::Ok:
            return "ok";
        case CrcStatus::Bad:
            return "bad";
        case CrcStatus::NotChecked:
            return "not checked";
    }
    return "not checked";
}

// Eight digits are the minimum, not a limit: 0x1000 gives 0x00001000, and a wider value prints in
// full. The longest text, 0x with sixteen digits and the closing zero, takes 19 of the 24 bytes.
std::string Hex32(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08" PRIX64, value);
    return text;
}

void PrintText(const ImageChoice& setup, const ImageInspection& seen) {
    std::printf("File:        %s\n", setup.filePath.c_str());
    std::printf("Length:      %" PRIu64 " bytes\n", seen.fileLength);
    // The division drops any part of a MiB, so the exact size follows in hex: 0x00800000 prints as
    // 8 MiB (0x00800000).
    std::printf("Flash size:  %u MiB (%s)\n", seen.imageFlashSize / BYTES_PER_MIB,
                Hex32(seen.imageFlashSize).c_str());
    std::printf("SN:          %s\n", PrintableText(setup.snText).c_str());
    std::printf("Chunks:\n");
    // The row format below repeats these widths, so change both together. Ten columns fit what
    // Hex32 gives for a 32-bit value; a longer name or version is not cut but pushes the rest of
    // its row to the right.
    std::printf("  %-3s %-10s  %-16s %-16s %-10s  %-10s  %-10s  %s\n", "#", "id", "name", "version",
                "offset", "length", "next", "CRC");
    for (std::size_t k = 0; k < seen.chain.chunks.size(); ++k) {
        const ChainChunk& chunk = seen.chain.chunks[k];
        // The strings behind the c_str() calls are temporaries that live until the whole printf
        // call is done; a pointer kept beyond it would dangle.
        std::printf("  %-3zu %-10s  %-16s %-16s %-10s  %-10s  %-10s  %s\n", k,
                    Hex32(chunk.header.id).c_str(),
                    PrintableText(FieldText(chunk.header.name)).c_str(),
                    PrintableText(FieldText(chunk.header.version)).c_str(),
                    Hex32(chunk.offset).c_str(), Hex32(chunk.header.length).c_str(),
                    Hex32(chunk.header.nextOffset).c_str(), CrcStatusText(chunk.crc));
    }
    std::printf("Upgrade Type:\n");
    for (const UpgradeTypeItem& item : setup.upgradeTypes) {
        std::printf("  %-22s table entry %u\n", PrintableText(item.text).c_str(), item.tableIndex);
    }
}

// Offsets and lengths are plain numbers here, unlike in the text table; the chunk's id stays hex
// text. ordered_json keeps the keys in the order they are written.
nlohmann::ordered_json ImageJson(const ImageChoice& setup, const ImageInspection& seen) {
    // Starting from an array makes an image without chunks give [] and not null.
    nlohmann::ordered_json chunks = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < seen.chain.chunks.size(); ++k) {
        const ChainChunk& chunk = seen.chain.chunks[k];
        chunks.push_back({{"index", k},
                          {"id", Hex32(chunk.header.id)},
                          {"name", PrintableText(FieldText(chunk.header.name))},
                          {"version", PrintableText(FieldText(chunk.header.version))},
                          {"fileOffset", chunk.offset},
                          {"length", chunk.header.length},
                          {"nextOffset", chunk.header.nextOffset},
                          {"crc", CrcStatusText(chunk.crc)}});
    }
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const UpgradeTypeItem& item : setup.upgradeTypes) {
        items.push_back({{"text", PrintableText(item.text)}, {"tableIndex", item.tableIndex}});
    }
    // Each inner pair starts with a string, which is what makes nlohmann build an object from the
    // list and not an array.
    return {{"file", setup.filePath},
            {"length", seen.fileLength},
            {"flashSize", seen.imageFlashSize},
            {"snText", PrintableText(setup.snText)},
            {"singleChunkImage", setup.singleChunkImage},
            {"chunks", chunks},
            {"upgradeTypes", items}};
}

// The check's refusal kept for the result object instead of being printed.
class RefusalKept : public UserPrompt {
  public:
    // A later message replaces an earlier one, so the last one shown is what remains.
    void ShowMessage(const Message& message) override { refusal = message; }
    bool AskYesNo(const std::string&) override { return false; }
    Message refusal;
};

int RunInfo(const InfoOptions& options) {
    ImageChoice setup;
    ChunkTable table;
    ImageInspection seen;
    if (!options.json) {
        ConsolePrompt prompt;
        RefusalKept kept;
        if (!AcceptImage(options.imagePath, setup, table, kept, &seen)) {
            prompt.ShowMessage(kept.refusal);
            std::cerr << "stbflash: " << ImageRefusalHint(kept.refusal) << '\n';
            return EXIT_REJECTED;
        }
        PrintText(setup, seen);
        return EXIT_OK;
    }
    RefusalKept prompt;
    if (!AcceptImage(options.imagePath, setup, table, prompt, &seen)) {
        WriteJsonLine(std::cout, ResultObject("info", EXIT_REJECTED, prompt.refusal.text,
                                              PrintableText(prompt.refusal.details),
                                              ImageRefusalHint(prompt.refusal)));
        return EXIT_REJECTED;
    }
    JsonObject result = ResultObject("info", EXIT_OK, "accepted", "", "");
    result["image"] = ImageJson(setup, seen);
    WriteJsonLine(std::cout, result);
    return EXIT_OK;
}

}  // namespace

void AddInfoCommand(CLI::App& app, CommandAction& action) {
    // Shared because the options must outlive this function: CLI11 writes into them while parsing
    // and the stored action reads them later. Both lambdas hold their own copy of the pointer.
    auto options = std::make_shared<InfoOptions>();
    CLI::App* info = app.add_subcommand("info",
                                        "Check an image as the wizard's Browse does and "
                                        "list its chunks");
    info->add_option("IMAGE", options->imagePath, "The image file (.abs)")->required();
    info->add_flag("--json", options->json,
                   "Print the result as one JSON object (README), also for a refused image");
    // Parsing only stores the action. It is captured by reference, so the caller's variable must
    // still exist when the command line is parsed.
    info->callback([options, &action] { action = [options] { return RunInfo(*options); }; });
}

}  // namespace stb::cli
