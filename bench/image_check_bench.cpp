// The image check that Browse runs on a 4 MiB image, whose chunks carry CRCs over almost every
// byte: from a file (as the setup page does it) and from memory (the chain and CRC work alone).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "image/chunk_table.h"
#include "image/image_acceptance.h"
#include "image/image_builder.h"
#include "image/image_source.h"

namespace {

// Builds a full 4 MiB image and times its check in two ways: AcceptImage on a temporary file, and
// InspectImage on the bytes in memory. Both benchmarks make the image from FullyCoveredLayout
// before the timed loop, so building it is not measured. Each remembers a refusal seen during the
// loop and reports it as an error afterwards.
constexpr std::uint32_t BOOT_SPAN = 0x10000;
constexpr std::uint32_t SN_SPAN = 0x10000;
constexpr std::uint32_t KERNEL_SPAN = 0x100000;
constexpr std::uint32_t APP_SPAN = 0x200000;
// The last chunk takes what the others leave, 0xE0000 bytes of the 4 MiB, so the five spans always
// add up to the image size.
constexpr std::uint32_t USERDATA_SPAN =
    stb::IMAGE_SIZE_4M - BOOT_SPAN - SN_SPAN - KERNEL_SPAN - APP_SPAN;

std::vector<std::uint8_t> ChunkData(std::uint32_t span, std::uint32_t seed) {
    // A span includes the chunk's header, so the data is shorter by that much and header plus data
    // end exactly where the span does.
    return stb::PatternData(span - stb::CHUNK_HEADER_SIZE, seed);
}

// Every chunk fills its span and carries a CRC, so the check reads and sums the whole file.
stb::ImageLayout FullyCoveredLayout() {
    stb::ImageLayout layout;
    layout.imageSize = stb::IMAGE_SIZE_4M;
    layout.chunks = {
        {stb::FACTORY_BOOT_ID, "bootloader", stb::FACTORY_BOOT_VERSION, ChunkData(BOOT_SPAN, 1),
         true, std::nullopt, std::nullopt},
        {stb::SN_CHUNK_ID, "serial", stb::FACTORY_SN_VERSION, ChunkData(SN_SPAN, 2), true,
         std::nullopt, std::nullopt},
        {stb::FACTORY_KERNEL_ID, "kernel", "K2.4.27", ChunkData(KERNEL_SPAN, 3), true, std::nullopt,
         std::nullopt},
        {stb::FACTORY_APP_ID, "application", "A1.10", ChunkData(APP_SPAN, 4), true, std::nullopt,
         std::nullopt},
        {stb::FACTORY_USERDATA_ID, "userdata", "D1", ChunkData(USERDATA_SPAN, 5), true,
         std::nullopt, std::nullopt},
    };
    return layout;
}

// Records whether Browse refused the image; a refusal makes the figure meaningless.
class RefusalRecorder : public stb::UserPrompt {
  public:
    // The flag is never cleared, so a refusal in one pass is still known after the loop.
    void ShowMessage(const stb::Message&) override { refused = true; }
    // Answers at once instead of waiting for a user, so the loop runs unattended.
    bool AskYesNo(const std::string&) override { return false; }
    bool refused = false;
};

void BM_BrowseCheckOf4MiBFile(benchmark::State& state) {
    stb::BuiltImage image;
    std::string error;
    if (!stb::BuildImage(FullyCoveredLayout(), image, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The process id keeps two benchmark runs at the same time from overwriting each other's
    // image.
    const std::string path = "/tmp/stbflash-bench-" + std::to_string(getpid()) + ".abs";
    if (!stb::WriteImageFile(path, image.bytes, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    RefusalRecorder prompt;
    for (auto _ : state) {
        // A fresh choice and table for each pass keep one pass's results out of the next; creating
        // them is part of the timed work.
        stb::ImageChoice setup;
        stb::ChunkTable table;
        benchmark::DoNotOptimize(stb::AcceptImage(path, setup, table, prompt));
    }
    // Removed before the refusal is looked at, so the file goes away on either outcome.
    unlink(path.c_str());
    if (prompt.refused) {
        state.SkipWithError("Browse refused the image");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * stb::IMAGE_SIZE_4M);
}

void BM_ChainCheckOf4MiBInMemory(benchmark::State& state) {
    stb::BuiltImage image;
    std::string error;
    if (!stb::BuildImage(FullyCoveredLayout(), image, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    stb::BuildCrc32Table();
    stb::MemoryImage source(image.bytes);
    bool accepted = true;
    for (auto _ : state) {
        const stb::ImageInspection seen = stb::InspectImage(source);
        // One refusal keeps this false for all later passes.
        accepted = accepted && seen.verdict == stb::ImageVerdict::Accepted;
    }
    if (!accepted) {
        state.SkipWithError("the check refused the image");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * stb::IMAGE_SIZE_4M);
}

}  // namespace

BENCHMARK(BM_BrowseCheckOf4MiBFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainCheckOf4MiBInMemory)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
