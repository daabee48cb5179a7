// Fuzzes the layout reader of `stbflash pack` and what pack does with a layout it accepted:
// build the image and judge it as Browse would. A chunk's "file" names its own content: a
// decimal byte count of filler (up to a little more than 4 MiB), any other name cannot be read.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "image/image_acceptance.h"
#include "image/image_builder.h"
#include "image/image_source.h"
#include "image/layout_json.h"

namespace {

using namespace stb;

constexpr std::uint64_t MAX_FILE_SIZE = IMAGE_SIZE_4M + 1;

bool LoadNamedFile(const std::string& name, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::uint64_t size = 0;
    const auto [end, fault] = std::from_chars(name.data(), name.data() + name.size(), size);
    if (fault != std::errc() || end != name.data() + name.size() || size > MAX_FILE_SIZE) {
        error = "cannot open " + name;
        return false;
    }
    bytes = PatternData(static_cast<std::size_t>(size), static_cast<std::uint32_t>(size));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ImageLayout layout;
    std::string error;
    if (!ParseImageLayout(text, LoadNamedFile, layout, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(layout.imageSize == IMAGE_SIZE_2M || layout.imageSize == IMAGE_SIZE_4M);
    FUZZ_CHECK(!layout.chunks.empty() && layout.chunks.size() <= MAX_IMAGE_CHUNKS);
    BuiltImage image;
    if (!BuildImage(layout, image, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(image.bytes.size() == layout.imageSize);
    FUZZ_CHECK(image.chunkOffsets.size() == layout.chunks.size());
    MemoryImage built(image.bytes);
    const ImageInspection seen = InspectImage(built);
    if (seen.verdict == ImageVerdict::Accepted) {
        FUZZ_CHECK(seen.chain.chunks.size() <= layout.chunks.size());
    }
    return 0;
}
