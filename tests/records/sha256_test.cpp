// SHA-256 against the standard's test vectors, split across block edges, and of files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/sha256.h"
#include "tests/image/image_test_support.h"

namespace stb::test {
namespace {

std::string HexOf(const std::string& text) {
    return Sha256Hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Sha256, DigestsMatchTheStandardsVectorsAndEveryPaddingEdge) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // Padding adds one byte and an 8-byte length, so 55 bytes are the most that still fit in one
    // 64-byte block. The 64 letters fill a block exactly and push all the padding into a second
    // one; the million letters fill 15625 blocks.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits in the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexOf(c.input), c.digest) << c.input.size() << " bytes";
    }
}

TEST(Sha256, UpdatesInPiecesGiveTheDigestOfTheWhole) {
    std::string text;
    for (int k = 0; k < 300; ++k) {
        text += static_cast<char>(k * 7);
    }
    for (const std::size_t piece : {1, 3, 63, 64, 65, 200}) {
        Sha256 hash;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            const std::size_t count = std::min(piece, text.size() - at);
            hash.Update(reinterpret_cast<const std::uint8_t*>(text.data()) + at, count);
        }
        EXPECT_EQ(hash.FinishHex(), HexOf(text)) << "pieces of " << piece;
    }
}

TEST(Sha256, AFileIsHashedWholeWithItsSizeAndAMissingOneIsRefused) {
    TempDir dir;
    const std::string path = dir.File("image.abs");
    const std::string content(200000, '\x42');
    std::ofstream(path, std::ios::binary) << content;
    std::string hex;
    std::uint64_t size = 0;
    ASSERT_TRUE(Sha256OfFile(path, hex, size));
    EXPECT_EQ(hex, HexOf(content));
    EXPECT_EQ(size, content.size());
    EXPECT_FALSE(Sha256OfFile(dir.File("missing.abs"), hex, size));
}

}  // namespace
}  // namespace stb::test
