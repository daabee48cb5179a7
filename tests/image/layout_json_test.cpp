// The JSON layout reader: what a layout becomes, and the reason given for each kind of mistake.
#include <gtest/gtest.h>

#include "image/layout_json.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

// Serves "data.bin" (5 bytes) and "huge.bin" (larger than any image); refuses other names.
bool LoadTestFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    // ParseImageLayout gets its files through this function, so the tests read nothing from disk
    // and know every byte.
    if (path == "data.bin") {
        bytes = {1, 2, 3, 4, 5};
        return true;
    }
    if (path == "huge.bin") {
        // One byte more than the larger image size is too much for a 2M layout and a 4M layout
        // alike.
        bytes.assign(IMAGE_SIZE_4M + 1, 0);
        return true;
    }
    // The reader puts the chunk's number before this text, as the file_that_cannot_be_read case
    // expects: "chunk 0: cannot open nothere.bin".
    error = "cannot open " + path;
    return false;
}

TEST(LayoutJson, ReadsEveryFieldOfAChunk) {
    // The two chunks differ on purpose: the first has a hexadecimal id, a file and a next offset,
    // while the second has a decimal id, a fill with its size, and no name, version or next.
    const std::string text = R"({"size": "4M", "chunks": [
        {"id": "0xE3000010", "name": "boot", "version": "Q5817B01", "file": "data.bin",
         "next": "0x10000"},
        {"id": 33423616, "fill": "0x5A", "size": 3, "crc": "NCRC"}]})";
    ImageLayout layout;
    std::string error;
    ASSERT_TRUE(ParseImageLayout(text, LoadTestFile, layout, error)) << error;
    EXPECT_EQ(layout.imageSize, IMAGE_SIZE_4M);
    ASSERT_EQ(layout.chunks.size(), 2u);
    const ChunkLayout& boot = layout.chunks[0];
    EXPECT_EQ(boot.id, 0xE3000010u);
    EXPECT_EQ(boot.name, "boot");
    EXPECT_EQ(boot.version, "Q5817B01");
    EXPECT_EQ(boot.data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    // The first chunk has no "crc" key, so a CRC is the default; only "NCRC" in the second turns
    // it off.
    EXPECT_TRUE(boot.withCrc);
    EXPECT_EQ(boot.nextOffset, 0x10000u);
    const ChunkLayout& second = layout.chunks[1];
    // 33423616 is 0x01FE0100, so a plain number and a hexadecimal text lead to the same kind of
    // id.
    EXPECT_EQ(second.id, 0x01FE0100u);
    EXPECT_EQ(second.name, "");
    EXPECT_EQ(second.data, (std::vector<std::uint8_t>{0x5A, 0x5A, 0x5A}));
    EXPECT_FALSE(second.withCrc);
    // A missing "next" stays an empty optional, which can be told apart from a given offset of 0.
    EXPECT_FALSE(second.nextOffset.has_value());
}

TEST(LayoutJson, SizeMayBeGivenInBytes) {
    ImageLayout layout;
    std::string error;
    // 2097152 is 2 * 1024 * 1024, the same size as "2M". The chunk also shows that a fill of size
    // 0 is accepted.
    ASSERT_TRUE(
        ParseImageLayout(R"({"size": 2097152, "chunks": [{"id": 1, "fill": 0, "size": 0}]})",
                         LoadTestFile, layout, error))
        << error;
    EXPECT_EQ(layout.imageSize, IMAGE_SIZE_2M);
}

struct BadLayout {
    const char* name;
    // A std::string, because several cases put their text together at run time.
    std::string text;
    const char* reason;  // a part of the error text
};

class LayoutJsonRefuses : public ::testing::TestWithParam<BadLayout> {};

TEST_P(LayoutJsonRefuses, WithAReasonNamingTheMistake) {
    ImageLayout layout;
    std::string error;
    EXPECT_FALSE(ParseImageLayout(GetParam().text, LoadTestFile, layout, error));
    // Only a part of the error is looked for, so the wording around it may change without breaking
    // the case.
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// Wraps one chunk in an otherwise valid 2M layout, so that the mistake inside the chunk is the
// only one to report.
std::string OneChunk(const std::string& chunk) {
    return R"({"size": "2M", "chunks": [)" + chunk + "]}";
}

std::string SeventeenChunks() {
    std::string chunks;
    // Each chunk is valid by itself and 17 is one more than the limit of 16, so the count alone is
    // wrong.
    for (int i = 0; i < 17; ++i) {
        // The comma goes before each chunk except the first, as JSON allows none after the last.
        chunks += std::string(i ? "," : "") + R"({"id": 1, "fill": 0, "size": 1})";
    }
    return R"({"size": "2M", "chunks": [)" + chunks + "]}";
}

// Several cases sit just past a limit: 2097153 is one byte more than a 2M image, a fill of 256 is
// one more than a byte holds, 0x100000000 is the first value that needs 33 bits, and the version
// has 17 bytes where 16 are allowed. 3145728 is three mebibytes, the same mistake as "3M" given in
// bytes. The 100000 nested lists must end in an ordinary reason, so the reader may not run out of
// stack on depth.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, LayoutJsonRefuses,
    ::testing::Values(
        BadLayout{"not_json", "{\"size\": ", "not valid JSON"},
        BadLayout{"not_an_object", "[1, 2]", "must be a JSON object"},
        BadLayout{"deeply_nested_lists", std::string(100000, '[') + std::string(100000, ']'),
                  "must be a JSON object"},
        BadLayout{"unknown_top_key", R"({"size": "2M", "chunks": [], "sise": 1})", "\"sise\""},
        BadLayout{"size_of_three_mebibytes", R"({"size": "3M", "chunks": []})", "\"size\""},
        BadLayout{"size_in_bytes_not_2M_or_4M", R"({"size": 3145728, "chunks": []})", "\"size\""},
        BadLayout{"no_chunks", R"({"size": "2M"})", "\"chunks\""},
        BadLayout{"empty_chunks", R"({"size": "2M", "chunks": []})", "\"chunks\""},
        BadLayout{"seventeen_chunks", SeventeenChunks(), "at most 16 chunks"},
        BadLayout{"chunk_not_an_object", OneChunk("7"), "chunk 0: must be an object"},
        BadLayout{"misspelt_chunk_key", OneChunk(R"({"id": 1, "nmae": "x", "fill": 0, "size": 1})"),
                  "unknown key \"nmae\""},
        BadLayout{"missing_id", OneChunk(R"({"fill": 0, "size": 1})"), "\"id\""},
        BadLayout{"negative_id", OneChunk(R"({"id": -1, "fill": 0, "size": 1})"), "\"id\""},
        BadLayout{"id_beyond_32_bits", OneChunk(R"({"id": "0x100000000", "fill": 0, "size": 1})"),
                  "\"id\""},
        BadLayout{"id_not_a_number", OneChunk(R"({"id": "0xZZ", "fill": 0, "size": 1})"), "\"id\""},
        BadLayout{"id_as_fraction", OneChunk(R"({"id": 1.5, "fill": 0, "size": 1})"), "\"id\""},
        BadLayout{"name_not_text", OneChunk(R"({"id": 1, "name": 5, "fill": 0, "size": 1})"),
                  "must be texts"},
        BadLayout{"version_of_17_bytes",
                  OneChunk(R"({"id": 1, "version": "12345678901234567", "fill": 0, "size": 1})"),
                  "at most 16 bytes"},
        BadLayout{"file_and_fill",
                  OneChunk(R"({"id": 1, "file": "data.bin", "fill": 0, "size": 1})"),
                  "exactly one of"},
        BadLayout{"neither_file_nor_fill", OneChunk(R"({"id": 1})"), "exactly one of"},
        BadLayout{"fill_of_256", OneChunk(R"({"id": 1, "fill": 256, "size": 1})"), "\"fill\""},
        BadLayout{"fill_without_size", OneChunk(R"({"id": 1, "fill": 0})"), "\"size\""},
        BadLayout{"fill_larger_than_the_image",
                  OneChunk(R"({"id": 1, "fill": 0, "size": 2097153})"), "\"size\""},
        BadLayout{"size_with_a_file", OneChunk(R"({"id": 1, "file": "data.bin", "size": 1})"),
                  "\"size\" goes with"},
        BadLayout{"file_that_cannot_be_read", OneChunk(R"({"id": 1, "file": "nothere.bin"})"),
                  "chunk 0: cannot open nothere.bin"},
        BadLayout{"file_larger_than_the_image", OneChunk(R"({"id": 1, "file": "huge.bin"})"),
                  "larger than the image"},
        BadLayout{"unknown_crc_kind",
                  OneChunk(R"({"id": 1, "fill": 0, "size": 1, "crc": "crc32"})"), "\"crc\""},
        BadLayout{"next_beyond_the_image",
                  OneChunk(R"({"id": 1, "fill": 0, "size": 1, "next": 2097153})"), "\"next\""}),
    test::CaseName());

}  // namespace
}  // namespace stb
