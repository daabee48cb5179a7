// Temporary folders, the recording person and receiver descriptions for the image tests.
#include "tests/image/image_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "common/big_endian.h"
#include "common/utf8_path.h"
#include "image/image_source.h"

namespace stb::test {

// Gives the image tests real folders and files to work on and StbInfo values that stand for a
// receiver. A TempDir owns a randomly named folder, into which WriteLayout puts a built image
// through WriteBytes. ReceiverMatching reads the chunk headers back out of such an image and
// passes them to ReceiverWith, which fills the description. Failures are reported as non-fatal
// test failures, so the calling test runs on.
TempDir::TempDir() {
    constexpr int NAME_TRIES = 100;
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < NAME_TRIES && path_.empty(); ++attempt) {
        const std::filesystem::path candidate = base / ("stbimage-" + std::to_string(random()));
        std::error_code error;
        // The call also returns false when the folder already exists, so path_ is set only for a
        // folder made here, and the loop tries another name.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = Utf8FromPath(candidate);
        }
    }
    if (path_.empty()) {
        ADD_FAILURE() << "cannot create a temporary folder";
    }
}

TempDir::~TempDir() {
    // With an error code the removal reports failure without throwing, which matters in a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(PathFromUtf8(path_), ignored);
}

BuiltImage WriteLayout(const ImageLayout& layout, const std::string& path) {
    BuiltImage image;
    std::string error;
    // ASSERT_TRUE returns without a value and would not compile in a function that returns an
    // image.
    EXPECT_TRUE(BuildImage(layout, image, error)) << error;
    WriteBytes(image.bytes, path);
    return image;
}

void WriteBytes(const std::vector<std::uint8_t>& bytes, const std::string& path) {
    std::string why;
    EXPECT_TRUE(WriteImageFile(path, bytes, why)) << why;
}

StbInfo ReceiverWith(const std::vector<ReceiverChunk>& chunks, std::uint32_t dataDestroyed) {
    StbInfo info{};
    info.flashSize = IMAGE_SIZE_2M;
    info.dataDestroyed = dataDestroyed;
    info.chunkCount = static_cast<std::uint32_t>(chunks.size());
    // The second bound keeps a list that is too long from being written past info.chunks.
    for (std::size_t k = 0; k < chunks.size() && k < STB_MAX_CHUNKS; ++k) {
        StbChunk& chunk = info.chunks[k];
        // This must come before the fields are set: it leaves 0xFF in the version bytes that the
        // copy below does not reach.
        std::memset(&chunk, 0xFF, sizeof chunk);
        chunk.id = chunks[k].id;
        chunk.next = chunks[k].next;
        chunk.length = chunks[k].length;
        chunk.crc = NO_CRC_MARK;
        std::strncpy(chunk.name, "receiver", STB_TEXT_FIELD_SIZE);
        const std::string& version = chunks[k].version;
        // The extra byte is the NUL: "K2.4.27" copies 8 bytes. A text as long as the field is cut
        // at its end and has no NUL.
        std::memcpy(chunk.version, version.c_str(),
                    std::min<std::size_t>(version.size() + 1, STB_TEXT_FIELD_SIZE));
        chunk.spare[0] = chunk.spare[1] = 0;
    }
    return info;
}

StbInfo ReceiverMatching(const ImageLayout& layout, const BuiltImage& image) {
    std::vector<ReceiverChunk> chunks;
    for (std::size_t k = 0; k < layout.chunks.size(); ++k) {
        const std::uint8_t* header = image.bytes.data() + image.chunkOffsets[k];
        chunks.push_back({LoadBe32(header + HEADER_ID_OFFSET),
                          LoadBe32(header + HEADER_NEXT_OFFSET),
                          LoadBe32(header + HEADER_LENGTH_OFFSET), layout.chunks[k].version});
    }
    return ReceiverWith(chunks);
}

}  // namespace stb::test
