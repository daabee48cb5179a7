// A catalogue of 50 images of 4 MiB read and checked at start, and the choice among them for one
// receiver's report, as each job of a catalogue makes it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image_builder.h"
#include "image/image_catalogue.h"
#include "image/image_source.h"

namespace {

constexpr int IMAGE_COUNT = 50;
constexpr std::uint32_t SN_AT = 0x10000;
constexpr std::uint32_t KERNEL_AT = 0x20000;
constexpr std::uint32_t APP_AT = 0x120000;

std::string HardwareText(int kind) {
    return "HW" + std::to_string(1000 + kind);
}

// Chunks that fill the image and carry CRCs, so that the check reads and sums every byte.
stb::ImageLayout ImageOfKind(int kind) {
    stb::ImageLayout layout;
    layout.imageSize = stb::IMAGE_SIZE_4M;
    const auto data = [kind](std::uint32_t span, std::uint32_t seed) {
        return stb::PatternData(span - stb::CHUNK_HEADER_SIZE,
                                seed + static_cast<std::uint32_t>(kind) * 8);
    };
    layout.chunks = {
        {stb::FACTORY_BOOT_ID, "bootloader", stb::FACTORY_BOOT_VERSION, data(SN_AT, 1), true,
         std::nullopt, std::nullopt},
        {stb::SN_CHUNK_ID, "serial", HardwareText(kind), data(KERNEL_AT - SN_AT, 2), true,
         std::nullopt, std::nullopt},
        {stb::FACTORY_KERNEL_ID, "kernel", "K2.4.27", data(APP_AT - KERNEL_AT, 3), true,
         std::nullopt, std::nullopt},
        {stb::FACTORY_APP_ID, "application", "A1.10", data(stb::IMAGE_SIZE_4M - APP_AT, 4), true,
         std::nullopt, std::nullopt},
    };
    return layout;
}

// A folder of 50 images, one per hardware kind, removed when the benchmark ends.
class CatalogueFolder {
  public:
    CatalogueFolder() : path_("/tmp/stbflash-catalogue-bench-" + std::to_string(getpid())) {
        std::filesystem::create_directory(path_);
        for (int kind = 0; kind < IMAGE_COUNT && error_.empty(); ++kind) {
            stb::BuiltImage image;
            if (stb::BuildImage(ImageOfKind(kind), image, error_)) {
                stb::WriteImageFile(path_ + "/kind-" + std::to_string(kind) + ".abs", image.bytes,
                                    error_);
            }
        }
    }
    ~CatalogueFolder() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

  private:
    std::string path_;
    std::string error_;
};

void CopyText(char* field, const std::string& text) {
    std::memset(field, 0, stb::STB_TEXT_FIELD_SIZE);
    std::memcpy(field, text.data(), text.size());
}

// The report of a receiver the last image is for.
stb::StbInfo ReceiverOfKind(int kind) {
    stb::StbInfo info{};
    info.flashSize = stb::IMAGE_SIZE_4M;
    info.chunkCount = 2;
    CopyText(info.chunks[0].version, stb::FACTORY_BOOT_VERSION);
    CopyText(info.chunks[1].version, HardwareText(kind));
    return info;
}

void BM_ReadCatalogueOf50ImagesOf4MiB(benchmark::State& state) {
    const CatalogueFolder folder;
    if (!folder.error().empty()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    std::size_t images = 0;
    std::size_t problems = 0;
    for (auto _ : state) {
        const stb::ImageCatalogue catalogue = stb::ReadImageCatalogue(folder.path(), "");
        images = catalogue.images.size();
        problems = catalogue.problems.size();
    }
    if (images != IMAGE_COUNT || problems != 0) {
        state.SkipWithError("the catalogue did not take every image");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * IMAGE_COUNT *
                            stb::IMAGE_SIZE_4M);
}

void BM_ChooseAmong50Images(benchmark::State& state) {
    const CatalogueFolder folder;
    const stb::ImageCatalogue catalogue = stb::ReadImageCatalogue(folder.path(), "");
    if (catalogue.images.size() != IMAGE_COUNT) {
        state.SkipWithError("the catalogue did not take every image");
        return;
    }
    const stb::StbInfo receiver = ReceiverOfKind(IMAGE_COUNT - 1);
    bool chosen = true;
    for (auto _ : state) {
        const stb::CatalogueChoice choice = stb::ChooseCatalogueImage(catalogue, "", receiver);
        chosen = chosen && choice.image != nullptr;
        benchmark::DoNotOptimize(choice.image);
    }
    if (!chosen) {
        state.SkipWithError("no image was chosen");
    }
}

}  // namespace

BENCHMARK(BM_ReadCatalogueOf50ImagesOf4MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseAmong50Images)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
