// The Browse check on real files: which images are legal, what the table, the SN text and the
// Upgrade Type list then hold, and what a rejection leaves behind.
#include <gtest/gtest.h>

#include <functional>

#include "common/big_endian.h"
#include "image/image_acceptance.h"
#include "image/upgrade_selection.h"
#include "tests/image/image_test_support.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::RecordingPrompt;
using test::TempDir;

constexpr const char* ILLEGAL = "File format illegal, please check it!";
constexpr const char* NOT_2M_4M = "File is not 2M/4M file, please check it!";

// The id also seeds the data, so the contents of a chunk are the same on each run. A chunk without
// a next offset is followed directly by the one after it or, as the last, carries 0, which ends
// the chain.
ChunkLayout Chunk(std::uint32_t id, const std::string& name, std::size_t dataSize,
                  std::optional<std::uint32_t> next = std::nullopt, bool withCrc = true) {
    return {id, name, "v1", PatternData(dataSize, id), withCrc, next, std::nullopt};
}

ImageLayout Layout(std::vector<ChunkLayout> chunks, std::uint64_t size = IMAGE_SIZE_2M) {
    return {size, std::move(chunks)};
}

// A boot loader followed by the given chunks.
ImageLayout BootAnd(std::vector<ChunkLayout> rest) {
    // The next offset of 0x1000 fixes where the second chunk starts, and SECOND_AT relies on it.
    std::vector<ChunkLayout> chunks = {Chunk(FACTORY_BOOT_ID, "boot", 64, 0x1000)};
    chunks.insert(chunks.end(), rest.begin(), rest.end());
    return Layout(chunks);
}

std::vector<std::uint8_t> Build(const ImageLayout& layout, BuiltImage* built = nullptr) {
    BuiltImage image;
    std::string error;
    EXPECT_TRUE(BuildImage(layout, image, error)) << error;
    if (built != nullptr) {
        *built = image;
    }
    return image.bytes;
}

std::vector<std::string> ItemTexts(const ImageChoice& setup) {
    std::vector<std::string> texts;
    for (const auto& item : setup.upgradeTypes) {
        texts.push_back(item.text);
    }
    return texts;
}

// The setup and the table live through a whole test, so a second Browse runs on what the first one
// left; the tests about replaced and rejected images depend on that. googletest makes a new
// fixture object for each test, so these members do not carry over between tests.
class BrowseTest : public ::testing::Test {
  protected:
    bool Browse(const std::vector<std::uint8_t>& bytes, const std::string& name = "image.abs") {
        const std::string path = dir.File(name);
        test::WriteBytes(bytes, path);
        // Messages are dropped before the call, so the checks after Browse see that call's
        // messages alone.
        prompt.messages.clear();
        return AcceptImage(path, setup, table, prompt, &seen);
    }

    TempDir dir;
    ImageChoice setup;
    ChunkTable table;
    RecordingPrompt prompt;
    ImageInspection seen;
};

struct VerdictCase {
    const char* name;
    // A function rather than the bytes, so that an image of several megabytes is built when its
    // test runs, not while the cases are registered, and a failed build is reported in that test.
    std::function<std::vector<std::uint8_t>()> bytes;
    const char* message;  // "" when the image is accepted
    ChainFault fault;
    std::uint32_t chunks;  // chunks counted when accepted
};

// BrowseTest already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class BrowseVerdict : public BrowseTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(BrowseVerdict, AcceptsOrRefusesAsTheRulesSay) {
    const VerdictCase& c = GetParam();
    const bool accepted = Browse(c.bytes());
    EXPECT_EQ(prompt.OnlyMessage(), c.message);
    // The fault is checked apart from the message because several faults share the text ILLEGAL. A
    // file of the wrong length keeps ChainFault::None and is refused for its size.
    EXPECT_EQ(seen.chain.fault, c.fault) << ChainFaultText(seen.chain);
    if (std::string(c.message).empty()) {
        EXPECT_TRUE(accepted);
        EXPECT_EQ(table.chunkCount, c.chunks);
    } else {
        EXPECT_FALSE(accepted);
        ASSERT_EQ(prompt.messages.size(), 1u);
        EXPECT_EQ(prompt.messages[0].owner, MessageOwner::Page);
        EXPECT_EQ(prompt.messages[0].caption, "Error");
        EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Stop);
        // The reason rides beside the fixed text, never in it.
        EXPECT_FALSE(prompt.messages[0].details.empty());
        EXPECT_EQ(prompt.messages[0].details.find(prompt.messages[0].text), std::string::npos);
    }
}

std::vector<std::uint8_t> WithByteFlipped(std::vector<std::uint8_t> bytes, std::size_t at) {
    // The XOR changes one bit, so the byte is certain to differ, and at() throws on a position
    // outside the image.
    bytes.at(at) ^= 0x01;
    return bytes;
}

std::vector<std::uint8_t> ChunksInARow(int count) {
    std::vector<ChunkLayout> rest;
    // Starts at 1 because the boot chunk counts too: a count of 16 adds 15 chunks, the last at
    // 0xF000. The last one gets no next offset and so ends the chain.
    for (int i = 1; i < count; ++i) {
        const bool last = i + 1 == count;
        rest.push_back(Chunk(0x02FD0000 + static_cast<std::uint32_t>(i), "c", 32,
                             last ? std::nullopt : std::optional<std::uint32_t>(0x1000)));
    }
    return Build(BootAnd(rest));
}

// The last chunk of BootAnd({one chunk of data size 100}) starts at 0x1000.
constexpr std::size_t SECOND_AT = 0x1000;
constexpr std::size_t SECOND_DATA = 100;
// The first byte behind the second chunk's CRC range: 0x1000 plus the header plus 100. A flip just
// before it must be noticed, a flip at it must not.
constexpr std::size_t SECOND_CRC_END = SECOND_AT + CHUNK_HEADER_SIZE + SECOND_DATA;

// BootAnd({one chunk}) whose CRC covers length bytes from its header offset 16.
ImageLayout LastChunkOfLength(std::uint32_t length) {
    ImageLayout layout = BootAnd({Chunk(0x02FD0200, "k", 0)});
    layout.chunks[1].length = length;
    return layout;
}

INSTANTIATE_TEST_SUITE_P(
    ImageRules, BrowseVerdict,
    ::testing::Values(
        VerdictCase{"factory_image", [] { return Build(FactoryImageLayout()); }, "",
                    ChainFault::None, 5},
        VerdictCase{
            "four_mebibyte_image",
            [] { return Build(Layout({Chunk(FACTORY_BOOT_ID, "boot", 64)}, IMAGE_SIZE_4M)); }, "",
            ChainFault::None, 1},
        VerdictCase{"second_chunk_0x01FE0100_keeps_the_complement_rule",
                    [] { return Build(BootAnd({Chunk(0x01FE0100, "sn", 16)})); }, "",
                    ChainFault::None, 2},
        VerdictCase{"second_chunk_0x01FF0100_breaks_the_complement_rule",
                    [] { return Build(BootAnd({Chunk(0x01FF0100, "sn", 16)})); }, ILLEGAL,
                    ChainFault::IdComplement, 0},
        VerdictCase{"first_chunk_is_exempt_from_the_complement_rule",
                    [] { return Build(Layout({Chunk(0x12340000, "boot", 16)})); }, "",
                    ChainFault::None, 1},
        VerdictCase{"crc_error_in_the_last_byte_of_a_chunk",
                    [] {
                        return WithByteFlipped(
                            Build(BootAnd({Chunk(0x02FD0200, "k", SECOND_DATA)})),
                            SECOND_CRC_END - 1);
                    },
                    ILLEGAL, ChainFault::CrcMismatch, 0},
        VerdictCase{"byte_behind_the_crc_range_is_not_checked",
                    [] {
                        return WithByteFlipped(
                            Build(BootAnd({Chunk(0x02FD0200, "k", SECOND_DATA)})), SECOND_CRC_END);
                    },
                    "", ChainFault::None, 2},
        VerdictCase{"crc_error_in_the_header_rest_of_a_chunk",
                    [] {
                        return WithByteFlipped(
                            Build(BootAnd({Chunk(0x02FD0200, "k", SECOND_DATA)})),
                            SECOND_AT + HEADER_NAME_OFFSET);
                    },
                    ILLEGAL, ChainFault::CrcMismatch, 0},
        VerdictCase{"ncrc_chunk_is_accepted_whatever_its_data",
                    [] {
                        return WithByteFlipped(Build(BootAnd({Chunk(0x04FB0100, "u", SECOND_DATA,
                                                                    std::nullopt, false)})),
                                               SECOND_AT + CHUNK_HEADER_SIZE + 5);
                    },
                    "", ChainFault::None, 2},
        VerdictCase{"ncrc_chunk_length_is_still_bounded_by_its_next_offset",
                    [] {
                        ImageLayout layout = BootAnd({Chunk(0x04FB0100, "u", 16, 0x1000, false),
                                                      Chunk(0x02FD0200, "k", 16)});
                        layout.chunks[1].length = 0x1000 - 16 + 1;
                        return Build(layout);
                    },
                    ILLEGAL, ChainFault::LengthOverNext, 0},
        VerdictCase{"length_exactly_up_to_the_next_header_is_legal",
                    [] {
                        ImageLayout layout = BootAnd(
                            {Chunk(0x02FD0200, "k", 16, 0x1000), Chunk(0x03FC0100, "a", 16)});
                        layout.chunks[1].length = 0x1000 - 16;
                        return Build(layout);
                    },
                    "", ChainFault::None, 3},
        VerdictCase{
            "last_header_with_fewer_than_128_bytes_left_ends_the_chain",
            [] { return Build(Layout({Chunk(FACTORY_BOOT_ID, "boot", 64, IMAGE_SIZE_2M - 127)})); },
            "", ChainFault::None, 1},
        VerdictCase{
            "next_offset_equal_to_the_flash_size_is_legal",
            [] { return Build(Layout({Chunk(FACTORY_BOOT_ID, "boot", 64, IMAGE_SIZE_2M)})); }, "",
            ChainFault::None, 1},
        VerdictCase{
            "next_offset_one_beyond_the_flash_size_is_illegal",
            [] { return Build(Layout({Chunk(FACTORY_BOOT_ID, "boot", 64, IMAGE_SIZE_2M + 1)})); },
            ILLEGAL, ChainFault::NextBeyondFlash, 0},
        VerdictCase{"nonzero_next_offset_below_16_is_illegal",
                    [] { return Build(BootAnd({Chunk(0x02FD0200, "k", 0, 15)})); }, ILLEGAL,
                    ChainFault::NextTooSmall, 0},
        VerdictCase{"last_chunk_shorter_than_its_header_is_illegal",
                    [] { return Build(LastChunkOfLength(0x10)); }, ILLEGAL,
                    ChainFault::SpanUnderHeader, 0},
        VerdictCase{"single_chunk_image_shorter_than_its_header_is_illegal",
                    [] {
                        ImageLayout layout = Layout({Chunk(0x08F71234, "single", 0)});
                        layout.chunks[0].length = 0x10;
                        return Build(layout);
                    },
                    ILLEGAL, ChainFault::SpanUnderHeader, 0},
        VerdictCase{"last_chunk_span_of_exactly_one_header_is_legal",
                    [] { return Build(LastChunkOfLength(CHUNK_HEADER_SIZE - 16)); }, "",
                    ChainFault::None, 2},
        VerdictCase{"next_offset_inside_the_header_is_illegal",
                    [] {
                        std::vector<std::uint8_t> bytes =
                            Build(BootAnd({Chunk(0x04FB0100, "u", 0, 0x1000, false),
                                           Chunk(0x02FD0200, "k", 16)}));
                        StoreBe32(bytes.data() + SECOND_AT + HEADER_NEXT_OFFSET, 0x20);
                        StoreBe32(bytes.data() + SECOND_AT + HEADER_LENGTH_OFFSET, 0x10);
                        return bytes;
                    },
                    ILLEGAL, ChainFault::SpanUnderHeader, 0},
        VerdictCase{"next_offset_of_exactly_one_header_is_legal",
                    [] {
                        return Build(BootAnd({Chunk(0x02FD0200, "k", 0, CHUNK_HEADER_SIZE),
                                              Chunk(0x03FC0100, "a", 16)}));
                    },
                    "", ChainFault::None, 3},
        VerdictCase{"crc_range_past_the_end_of_the_file_is_illegal",
                    [] {
                        std::vector<std::uint8_t> bytes =
                            Build(BootAnd({Chunk(0x02FD0200, "k", 16, std::nullopt, false)}));
                        StoreBe32(bytes.data() + SECOND_AT + HEADER_LENGTH_OFFSET, IMAGE_SIZE_2M);
                        StoreBe32(bytes.data() + SECOND_AT + HEADER_CRC_OFFSET, 0x12345678);
                        return bytes;
                    },
                    ILLEGAL, ChainFault::DataBeyondFile, 0},
        VerdictCase{"ncrc_last_chunk_past_the_end_of_the_file_is_illegal",
                    [] {
                        std::vector<std::uint8_t> bytes =
                            Build(BootAnd({Chunk(0x04FB0100, "u", 16, std::nullopt, false)}));
                        StoreBe32(bytes.data() + SECOND_AT + HEADER_LENGTH_OFFSET, 0xFFFFFF00);
                        return bytes;
                    },
                    ILLEGAL, ChainFault::DataBeyondFile, 0},
        VerdictCase{"ncrc_last_chunk_up_to_the_end_of_the_file_is_legal",
                    [] {
                        std::vector<std::uint8_t> bytes =
                            Build(BootAnd({Chunk(0x04FB0100, "u", 16, std::nullopt, false)}));
                        StoreBe32(bytes.data() + SECOND_AT + HEADER_LENGTH_OFFSET,
                                  IMAGE_SIZE_2M - SECOND_AT - 16);
                        return bytes;
                    },
                    "", ChainFault::None, 2},
        VerdictCase{"next_offset_past_the_end_of_the_file_is_illegal",
                    [] {
                        return Build(
                            BootAnd({Chunk(0x02FD0200, "k", 16, IMAGE_SIZE_2M - SECOND_AT + 1)}));
                    },
                    ILLEGAL, ChainFault::NextBeyondFile, 0},
        VerdictCase{"sixteen_chunks_fill_the_table", [] { return ChunksInARow(16); }, "",
                    ChainFault::None, 16},
        VerdictCase{"seventeen_chunks_are_refused", [] { return ChunksInARow(17); }, ILLEGAL,
                    ChainFault::TooManyChunks, 0},
        VerdictCase{"file_of_0x300000_bytes_is_not_2M_or_4M",
                    [] { return std::vector<std::uint8_t>(0x300000, 0xFF); }, NOT_2M_4M,
                    ChainFault::None, 0},
        VerdictCase{"file_of_0x300001_bytes_is_not_2M_or_4M",
                    [] { return std::vector<std::uint8_t>(0x300001, 0xFF); }, NOT_2M_4M,
                    ChainFault::None, 0},
        VerdictCase{
            "legal_chain_in_a_file_one_byte_short_gets_the_length_message",
            [] { return Build(Layout({Chunk(FACTORY_BOOT_ID, "boot", 64)}, IMAGE_SIZE_2M - 1)); },
            NOT_2M_4M, ChainFault::None, 0},
        VerdictCase{"empty_file_is_not_2M_or_4M", [] { return std::vector<std::uint8_t>(); },
                    NOT_2M_4M, ChainFault::None, 0}),
    test::CaseName());

TEST_F(BrowseTest, AChunkShorterThanItsHeaderIsNamedWithItsLength) {
    ASSERT_FALSE(Browse(Build(LastChunkOfLength(0x10))));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, ILLEGAL);
    const std::string& reason = prompt.messages[0].details;
    EXPECT_NE(reason.find("chunk 1 at offset 0x00001000"), std::string::npos) << reason;
    EXPECT_NE(reason.find("length 0x00000010"), std::string::npos) << reason;
}

TEST(ImageChain, BytesShorterThanOneHeaderHoldNoChain) {
    const std::vector<std::uint8_t> bytes(CHUNK_HEADER_SIZE - 1, 0x00);
    MemoryImage image(bytes);
    ChainReport report;
    EXPECT_EQ(WalkImageChain(image, IMAGE_SIZE_2M, report), 0u);
    EXPECT_EQ(report.fault, ChainFault::NoHeader);
}

TEST(ImageChain, ReportsEveryChunkWithItsCrcStatus) {
    const std::vector<std::uint8_t> bytes = Build(FactoryImageLayout());
    MemoryImage image(bytes);
    ChainReport report;
    ASSERT_EQ(WalkImageChain(image, IMAGE_SIZE_2M, report), 5u);
    EXPECT_EQ(report.chunks[0].crc, CrcStatus::Ok);
    // The factory image's last chunk carries the no-CRC mark, so it is reported as not checked
    // rather than as good.
    EXPECT_EQ(report.chunks[4].crc, CrcStatus::NotChecked);
    EXPECT_EQ(report.chunks[2].offset, 0x20000u);
}

// The top byte 0x08 of the id and the chunk being alone make this a single-chunk image. Neither
// whole-image item is offered then, and entry 0 keeps the chunk's own name and length instead of
// becoming "allcode".
TEST_F(BrowseTest, OneChunkOfKind08IsASingleChunkImageListingOnlyItsName) {
    ImageLayout layout = Layout({Chunk(0x08F71234, "loader-app", 500)});
    ASSERT_TRUE(Browse(Build(layout)));
    EXPECT_TRUE(setup.singleChunkImage);
    EXPECT_EQ(ItemTexts(setup), std::vector<std::string>{"loader-app"});
    const ChunkEntry& entry = table.entries[0];
    EXPECT_EQ(entry.id, 0x08F71234u);
    EXPECT_EQ(entry.length, CHUNK_HEADER_SIZE - 16 + 500);
    EXPECT_EQ(entry.nextOffset, 0u);
    EXPECT_EQ(entry.fileOffset, 0u);
    EXPECT_EQ(entry.name, "loader-app");
}

TEST_F(BrowseTest, OneChunkOfAnotherKindListsAllcodeAndTheWholeImage) {
    ASSERT_TRUE(Browse(Build(Layout({Chunk(FACTORY_BOOT_ID, "boot", 500)}))));
    EXPECT_FALSE(setup.singleChunkImage);
    EXPECT_EQ(ItemTexts(setup), (std::vector<std::string>{"allcode", "allcode + bootloader"}));
    // The table has one entry, with index 0, so the index of this whole-image item lies one past
    // it and names no chunk.
    EXPECT_EQ(setup.upgradeTypes[1].tableIndex, 1u);
}

TEST_F(BrowseTest, TheSingleChunkIdIsListedWhenItIsTheWholeImage) {
    ASSERT_TRUE(Browse(Build(Layout({Chunk(SINGLE_ONLY_ID, "ota", 100)}))));
    EXPECT_EQ(ItemTexts(setup), std::vector<std::string>{"ota"});
}

TEST_F(BrowseTest, FactoryImageFillsTableFieldsAndList) {
    ASSERT_TRUE(Browse(Build(FactoryImageLayout()), "factory.abs"));
    EXPECT_EQ(setup.filePath, dir.File("factory.abs"));
    EXPECT_EQ(setup.imageFlashSize, IMAGE_SIZE_2M);
    EXPECT_EQ(setup.snText, FACTORY_SN_VERSION);
    EXPECT_EQ(setup.typeIndex, 0);
    EXPECT_EQ(ItemTexts(setup),
              (std::vector<std::string>{"allcode", "serial", "kernel", "application", "userdata",
                                        "allcode + bootloader"}));
    ASSERT_EQ(table.chunkCount, 5u);
    EXPECT_EQ(table.entries[0].name, "allcode");
    EXPECT_EQ(table.entries[0].id, FACTORY_BOOT_ID);
    EXPECT_EQ(table.entries[0].nextOffset, 0x10000u);
    // Entry 0 stands for the whole image under the name "allcode". Its id and next offset still
    // come from the boot chunk's header, but its length is 0.
    EXPECT_EQ(table.entries[0].length, 0u);
    const std::uint32_t offsets[] = {0, 0x10000, 0x20000, 0xA0000, 0x1A0000};
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(table.entries[i].fileOffset, offsets[i]) << i;
    }
    EXPECT_EQ(table.entries[4].nextOffset, 0u);
    EXPECT_EQ(table.entries[4].length, CHUNK_HEADER_SIZE - 16 + 0x400);
}

TEST_F(BrowseTest, ChunkOf05FAIsNotListedAndTheItemAfterItSelectsTheEntryAfterIt) {
    ASSERT_EQ(Browse(Build(BootAnd({Chunk(0x02FD0200, "first", 16, 0x1000),
                                    Chunk(0x05FA0000, "hidden", 16, 0x1000),
                                    Chunk(0x03FC0100, "after", 16)}))),
              1);
    EXPECT_EQ(ItemTexts(setup),
              (std::vector<std::string>{"allcode", "first", "after", "allcode + bootloader"}));
    // Item 2 of the list is "after", yet its chunk is entry 3 of the table, because the hidden
    // chunk holds entry 2. The position in the list must therefore not be used as a table index.
    setup.typeIndex = 2;
    bool writeBootLoader = false;
    ASSERT_TRUE(ChooseWhatToWrite(setup, table, writeBootLoader, prompt));
    EXPECT_EQ(setup.selectedIndex, 3);
    EXPECT_EQ(table.entries[3].selected, 1u);
    EXPECT_EQ(table.entries[2].selected, 0u);
}

TEST_F(BrowseTest, ChunkOf08F79990AmongOthersIsNotListedYetAllcodeWritesIt) {
    ASSERT_EQ(Browse(Build(BootAnd(
                  {Chunk(SINGLE_ONLY_ID, "ota", 16, 0x1000), Chunk(0x03FC0100, "app", 16)}))),
              1);
    EXPECT_EQ(ItemTexts(setup),
              (std::vector<std::string>{"allcode", "app", "allcode + bootloader"}));
    bool writeBootLoader = false;
    // typeIndex is still 0 from Browse, which means "allcode". Writing the whole image selects
    // entry 1 as well, though the list gives no way to choose that chunk alone.
    ASSERT_TRUE(ChooseWhatToWrite(setup, table, writeBootLoader, prompt));
    EXPECT_EQ(table.entries[1].selected, 1u);
    EXPECT_EQ(table.entries[2].selected, 1u);
}

TEST_F(BrowseTest, NormalImageAfterASingleChunkImageListsTheWholeImageAgain) {
    ASSERT_TRUE(Browse(Build(Layout({Chunk(0x08F71234, "single", 100)})), "single.abs"));
    ASSERT_TRUE(setup.singleChunkImage);
    ASSERT_TRUE(Browse(Build(FactoryImageLayout()), "factory.abs"));
    EXPECT_FALSE(setup.singleChunkImage);
    EXPECT_EQ(setup.upgradeTypes.back().text, "allcode + bootloader");
    EXPECT_EQ(table.entries[0].name, "allcode");
}

TEST_F(BrowseTest, ImageWithoutSnChunkClearsTheSnText) {
    ASSERT_TRUE(Browse(Build(FactoryImageLayout()), "factory.abs"));
    ASSERT_FALSE(setup.snText.empty());
    ASSERT_TRUE(Browse(Build(Layout({Chunk(FACTORY_BOOT_ID, "boot", 64)})), "plain.abs"));
    EXPECT_EQ(setup.snText, "");
}

TEST_F(BrowseTest, RejectedImageLeavesNothingToGoOnWith) {
    ASSERT_TRUE(Browse(Build(FactoryImageLayout()), "factory.abs"));
    // The id 0x01FF0100 breaks the complement rule. What the accepted factory image filled in must
    // not survive the rejection, or the user could go on with a table that belongs to another
    // file.
    ASSERT_FALSE(Browse(Build(BootAnd({Chunk(0x01FF0100, "sn", 16)})), "bad.abs"));
    EXPECT_EQ(setup.filePath, "");
    EXPECT_EQ(setup.snText, "");
    EXPECT_TRUE(setup.upgradeTypes.empty());
    EXPECT_EQ(setup.typeIndex, -1);
    EXPECT_EQ(table.chunkCount, 0u);
}

TEST_F(BrowseTest, FileThatCannotBeOpenedWarnsAndEmptiesThePath) {
    ASSERT_TRUE(Browse(Build(FactoryImageLayout()), "factory.abs"));
    // AcceptImage is called directly, since Browse would create the file first. Messages are not
    // cleared here either; the accepted image before it left none, so the count below is 1.
    EXPECT_FALSE(AcceptImage(dir.File("missing.abs"), setup, table, prompt));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Can not open file!");
    EXPECT_EQ(prompt.messages[0].caption, "Warning");
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(prompt.messages[0].owner, MessageOwner::Page);
    // The system's own reason follows; its words differ between systems.
    const std::string opening = "cannot open " + dir.File("missing.abs");
    EXPECT_EQ(prompt.messages[0].details.substr(0, opening.size()), opening);
    EXPECT_EQ(setup.filePath, "");
    EXPECT_EQ(table.chunkCount, 0u);
}

TEST_F(BrowseTest, TheChosenTypeStaysChosenWhenTheNewImageOffersIt) {
    ASSERT_EQ(Browse(Build(FactoryImageLayout()), "factory.abs"), 1);
    setup.typeIndex = 2;
    const std::string chosen = setup.upgradeTypes[2].text;
    ASSERT_EQ(Browse(Build(FactoryImageLayout()), "newer.abs"), 1);
    // The cast turns a typeIndex of -1 into a huge index, and at() then throws instead of reading
    // outside the list.
    EXPECT_EQ(setup.upgradeTypes.at(static_cast<std::size_t>(setup.typeIndex)).text, chosen);

    // This image offers just "allcode" and "allcode + bootloader", so the chosen "kernel" is gone
    // and the old index 2 would lie outside the list.
    ASSERT_EQ(Browse(Build(Layout({Chunk(FACTORY_BOOT_ID, "boot", 64)})), "plain.abs"), 1);
    EXPECT_EQ(setup.typeIndex, 0) << "an item the new list lacks falls back to the first";
}

}  // namespace
}  // namespace stb
