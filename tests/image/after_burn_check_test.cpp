// The checks after a burn against the simulator's flash model, which assembles and burns a plan
// as a receiver does: for every upgrade type the report it then gives is the one expected and
// the spans read back equal the image; a changed report or a flipped flash byte is named.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "image/image_acceptance.h"
#include "image/readback_check.h"
#include "image/report_check.h"
#include "image/transfer_bytes.h"
#include "image/upgrade_selection.h"
#include "sim/flash_model.h"
#include "tests/image/image_test_support.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::RecordingPrompt;

constexpr std::uint8_t FLASH_ID_2M = 5;

// The factory image with newer code: other versions and data in the two code chunks.
ImageLayout NewerLayout() {
    ImageLayout layout = FactoryImageLayout();
    layout.chunks[2].version = "K2.4.30";
    // The receiver later reports 0xC470 as this chunk's length, 0x70 more than the data given
    // here.
    layout.chunks[2].data = PatternData(0xC400, 13);
    layout.chunks[3].version = "A1.20";
    layout.chunks[3].data = PatternData(0x9000, 14);
    return layout;
}

// The newer image with the application moved: a shorter kernel span.
ImageLayout MovedLayout() {
    ImageLayout layout = NewerLayout();
    // The kernel starts at 0x20000, so the image has its application at 0x80000, while the factory
    // layout has it at 0xA0000.
    layout.chunks[2].nextOffset = 0x60000;
    return layout;
}

// Ids of kind 0x08, as single-chunk images carry them.
constexpr std::uint32_t SINGLE_MIDDLE_ID = 0x08F70200;
constexpr std::uint32_t SINGLE_LAST_ID = 0x08F70400;

// A receiver that holds chunks of a single-chunk image's kind in a middle place (the kernel's)
// and in its last place (the user data's).
ImageLayout ReceiverWithSingleChunkPlaces() {
    ImageLayout layout = FactoryImageLayout();
    // Only the two ids change; spans and data stay those of the factory layout.
    layout.chunks[2].id = SINGLE_MIDDLE_ID;
    layout.chunks[4].id = SINGLE_LAST_ID;
    return layout;
}

// The id decides which of the receiver's places the chunk is meant for, the size how much data it
// brings.
ImageLayout SingleChunkImage(std::uint32_t id, std::size_t dataSize) {
    return {IMAGE_SIZE_2M, {{id, "single", "S2", PatternData(dataSize, 21), true, {}, {}}}};
}

// This and the next function take no arguments, so that their addresses fit the function pointers
// in UpgradeCase.
ImageLayout SingleChunkForTheMiddle() {
    return SingleChunkImage(SINGLE_MIDDLE_ID, 0x9000);
}

ImageLayout SingleChunkForTheEnd() {
    return SingleChunkImage(SINGLE_LAST_ID, 0x300);
}

// The factory kernel's place, header and data.
constexpr std::uint32_t KERNEL_PLACE = 0x80000;

// As long as the middle place: the same chunk of a newer build, nothing to pad.
ImageLayout SingleChunkExactlyForTheMiddle() {
    return SingleChunkImage(SINGLE_MIDDLE_ID, KERNEL_PLACE - CHUNK_HEADER_SIZE);
}

// The application's place holds 0x100000 bytes. An image in which the application is the last
// chunk and exactly that long, behind a chunk the receiver lacks (so the lists differ and the
// chunk goes into the receiver's layout after a Yes).
ImageLayout LastChunkExactlyForTheApplicationsPlace() {
    ImageLayout layout = FactoryImageLayout();
    ChunkLayout application = layout.chunks[3];
    application.data = PatternData(0x100000 - CHUNK_HEADER_SIZE, 15);
    application.nextOffset.reset();
    layout.chunks[3] = {0x05FA0100, "extra", "E1", PatternData(0x100, 16), true, 0x10000, {}};
    layout.chunks[4] = application;
    return layout;
}

StbInfo ReportOf(const sim::FlashModel& flash) {
    const std::vector<std::uint8_t> report = flash.ChunkReport();
    StbInfo info{};
    // A fatal ASSERT can be used only in functions returning void, so a report that does not parse
    // is recorded as a failure and the zeroed info goes back to the caller.
    EXPECT_EQ(ParseStbInfo(report.data(), static_cast<std::uint32_t>(report.size()), info),
              RC_SUCCESS);
    return info;
}

// A receiver holding the factory image, an accepted newer image, and the upgrade carried out on
// the model the way the upgrade job sends it.
class AfterBurn : public ::testing::Test {
  protected:
    // Loads the image into setup_ and table_ and selects the upgrade type by its text, which must
    // match one of upgradeTypes exactly. Burn works from what is left here, so this comes first.
    void Accept(const ImageLayout& layout, const std::string& type) {
        image_ = test::WriteLayout(layout, dir_.File("newer.abs"));
        ASSERT_TRUE(AcceptImage(dir_.File("newer.abs"), setup_, table_, prompt_));
        for (std::size_t k = 0; k < setup_.upgradeTypes.size(); ++k) {
            if (setup_.upgradeTypes[k].text == type) {
                setup_.typeIndex = static_cast<std::int32_t>(k);
            }
        }
        // Has to follow the loop, since the choice depends on typeIndex. It settles
        // writeBootLoader_, on which Burn, Expected and Spans branch.
        ASSERT_TRUE(ChooseWhatToWrite(setup_, table_, writeBootLoader_, prompt_));
    }

    // The receiver's flash from now on holds this layout.
    void HoldLayout(const ImageLayout& layout) {
        // Replaces the whole model, so it must be called before Burn, which reads the receiver's
        // report from it.
        factory_ = test::WriteLayout(layout, dir_.File("factory.abs"));
        flash_ = std::make_unique<sim::FlashModel>(factory_.bytes, FLASH_ID_2M, false, 0);
    }

    // Builds the plan against the receiver's report and burns it into the model.
    void Burn() {
        // Taken before anything changes: the plan, the moves, the expected report and the spans
        // all refer to the receiver's old chunks, which can no longer be asked for after the burn.
        before_ = ReportOf(*flash_);
        if (writeBootLoader_) {
            ASSERT_EQ(flash_->SetAddress(0), RC_SUCCESS);
            Place(image_.bytes);
        } else {
            ASSERT_TRUE(BuildUpgradePlan(table_, setup_.singleChunkImage, before_, plan_, prompt_));
            // The first address behind the boot loader. A single-chunk image takes it from the
            // receiver's first chunk, other images from their own table.
            start_ =
                setup_.singleChunkImage ? before_.chunks[0].next : table_.entries[0].nextOffset;
            ASSERT_EQ(flash_->SetAddress(start_), RC_SUCCESS);
            // Step 0 is the boot loader's and is not sent; writing begins behind it, at start_.
            for (std::size_t s = 1; s < plan_.steps.size(); ++s) {
                const PlanStep& step = plan_.steps[s];
                // The meaning of step.index depends on the kind: for a move it counts the
                // receiver's chunks in before_, for a transfer the image's entries in table_.
                // Mixing them up would pick another chunk wherever the two layouts differ.
                if (step.kind == PlanStepKind::Move) {
                    ASSERT_EQ(flash_->Move(before_.chunks[step.index].id, step.span), RC_SUCCESS);
                } else {
                    std::vector<std::uint8_t> sent;
                    ASSERT_TRUE(BuildTransferBytes(
                        TransferShapeOf(step, table_.entries[step.index], step.index), image_.bytes,
                        sent));
                    Place(sent);
                }
            }
        }
        // Comes after the last step, because it judges the assembled plan as a whole before the
        // model burns it.
        ASSERT_EQ(flash_->CheckBurn(), RC_SUCCESS);
        flash_->Burn();
    }

    // Works out the report from the image and, for a plan, the receiver's earlier report, without
    // asking the model. Call it after Burn, which fills plan_ and before_.
    ExpectedReport Expected() const {
        ExpectedReport expected;
        const bool built = writeBootLoader_ ? ExpectedReportAfterWholeImage(image_.bytes, expected)
                                            : ExpectedReportAfterPlan(plan_, table_, image_.bytes,
                                                                      before_, expected);
        EXPECT_TRUE(built);
        return expected;
    }

    std::vector<WrittenSpan> Spans() const {
        return writeBootLoader_ ? WholeImageSpans(image_.bytes)
                                : PlanWrittenSpans(plan_, table_, image_.bytes, before_, start_);
    }

    ByteDifference ReadBackOf(const std::vector<std::uint8_t>& flash) const {
        ByteDifference difference;
        for (const WrittenSpan& span : Spans()) {
            EXPECT_LE(std::uint64_t{span.flashOffset} + span.length(), flash.size());
            CompareSpan(span, flash.data() + span.flashOffset, difference);
        }
        return difference;
    }

    ByteDifference ReadBack() const { return ReadBackOf(flash_->Snapshot()); }

    // What the burn sent, in the order sent.
    std::vector<std::vector<std::uint8_t>> sent_;

    // Members are initialised in the order of declaration: the folder must exist before factory_
    // is written into it, and flash_ is built from factory_'s bytes. Keep these three in this
    // order.
    test::TempDir dir_;
    RecordingPrompt prompt_{true};
    BuiltImage factory_ = test::WriteLayout(FactoryImageLayout(), dir_.File("factory.abs"));
    std::unique_ptr<sim::FlashModel> flash_ =
        std::make_unique<sim::FlashModel>(factory_.bytes, FLASH_ID_2M, false, 0);
    BuiltImage image_;
    ImageChoice setup_;
    ChunkTable table_;
    bool writeBootLoader_ = false;
    StbInfo before_{};
    UpgradePlan plan_;
    // Stays 0 when the whole image is written, since Burn then starts at address 0.
    std::uint32_t start_ = 0;

  private:
    void Place(const std::vector<std::uint8_t>& bytes) {
        sent_.push_back(bytes);
        ASSERT_EQ(flash_->CheckTransfer(static_cast<std::int64_t>(bytes.size())), RC_SUCCESS);
        flash_->Place(bytes.data(), bytes.size());
    }
};

struct UpgradeCase {
    const char* name;
    ImageLayout (*layout)();
    const char* type;
    std::size_t spans;                    // read-back spans after joining neighbours
    ImageLayout (*receiver)() = nullptr;  // the factory image when none is given
};

// AfterBurn is already a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class EveryUpgradeType : public AfterBurn, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(EveryUpgradeType, LeavesTheExpectedReportAndTheImageBytesInTheFlash) {
    if (GetParam().receiver != nullptr) {
        HoldLayout(GetParam().receiver());
    }
    // Counted after HoldLayout has put in the case's receiver and before the burn changes it.
    const std::size_t chunksBefore = flash_->Chunks().size();
    Accept(GetParam().layout(), GetParam().type);
    Burn();
    // The receiver's chain stays whole: no upgrade type ends it early.
    EXPECT_EQ(flash_->Chunks().size(), chunksBefore);
    EXPECT_EQ(CompareReport(Expected(), ReportOf(*flash_)), "");
    EXPECT_EQ(Spans().size(), GetParam().spans);
    const ByteDifference difference = ReadBack();
    EXPECT_EQ(difference.count, 0u) << ByteDifferenceText(difference);
}

INSTANTIATE_TEST_SUITE_P(
    AfterBurn, EveryUpgradeType,
    ::testing::Values(
        UpgradeCase{"allcode", NewerLayout, "allcode", 1},
        UpgradeCase{"allcode_in_another_layout", MovedLayout, "allcode", 1},
        UpgradeCase{"one_chunk", NewerLayout, "kernel", 1},
        UpgradeCase{"one_chunk_into_the_receivers_layout", MovedLayout, "application", 1},
        UpgradeCase{"allcode_and_bootloader", MovedLayout, "allcode + bootloader", 1},
        // Its next field goes as the place's span and the rest of the place erased; all of it
        // is read back as sent, in one span.
        UpgradeCase{"single_chunk_into_a_middle_place", SingleChunkForTheMiddle, "single", 1,
                    ReceiverWithSingleChunkPlaces},
        UpgradeCase{"single_chunk_into_the_last_place", SingleChunkForTheEnd, "single", 1,
                    ReceiverWithSingleChunkPlaces},
        // No filler, yet the next field still goes as the place's span.
        UpgradeCase{"single_chunk_exactly_filling_a_middle_place", SingleChunkExactlyForTheMiddle,
                    "single", 1, ReceiverWithSingleChunkPlaces},
        UpgradeCase{"image_last_chunk_exactly_filling_a_middle_place",
                    LastChunkExactlyForTheApplicationsPlace, "application", 1}),
    test::CaseName());

TEST_F(AfterBurn, ASingleChunkIsReadBackWhereTheReceiversLayoutPutsIt) {
    Accept(MovedLayout(), "application");
    Burn();
    // The receiver keeps its application span, so the chunk lands where its own was.
    const std::vector<WrittenSpan> spans = Spans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].flashOffset, 0xA0000u);
    const auto from = image_.bytes.begin() + table_.entries[3].fileOffset;
    EXPECT_TRUE(spans[0].bytes ==
                std::vector<std::uint8_t>(from, from + table_.entries[3].nextOffset));
}

// Every byte sent is read back: the next field rewritten for the place and the erased rest of
// the place too, where a worn cell would otherwise pass.
TEST_F(AfterBurn, ThePlacesNextFieldAndItsFillerAreReadBackAsSent) {
    HoldLayout(ReceiverWithSingleChunkPlaces());
    Accept(SingleChunkForTheMiddle(), "single");
    Burn();
    ASSERT_EQ(sent_.size(), 1u);
    ASSERT_EQ(sent_[0].size(), KERNEL_PLACE);
    const std::uint32_t place = before_.chunks[0].next + before_.chunks[1].next;
    const std::vector<WrittenSpan> spans = Spans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].flashOffset, place);
    EXPECT_TRUE(spans[0].bytes == sent_[0]);
    const std::uint32_t chunkBytes = CHUNK_HEADER_SIZE + 0x9000;
    struct Worn {
        const char* name;
        std::uint32_t at;  // in the place
    };
    for (const Worn worn :
         {Worn{"next field", HEADER_NEXT_OFFSET + 1}, Worn{"filler", chunkBytes + 0x10},
          Worn{"last byte", KERNEL_PLACE - 1}}) {
        SCOPED_TRACE(worn.name);
        std::vector<std::uint8_t> flash = flash_->Snapshot();
        flash[place + worn.at] ^= 0x04;
        const ByteDifference difference = ReadBackOf(flash);
        EXPECT_EQ(difference.count, 1u);
        EXPECT_EQ(difference.firstOffset, place + worn.at);
    }
}

TEST_F(AfterBurn, AReportThatDiffersNamesTheChunkAndHowItDiffers) {
    Accept(NewerLayout(), "allcode");
    Burn();
    const ExpectedReport expected = Expected();
    const StbInfo after = ReportOf(*flash_);
    struct Damage {
        void (*apply)(StbInfo&);
        const char* text;
    };
    const Damage damages[] = {
        {[](StbInfo& i) { i.chunks[2].length -= 0x100; },
         "Check after burn failed: chunk 2 (id 0x02FD0200) has length 0x0000C370, expected "
         "0x0000C470."},
        {[](StbInfo& i) { i.chunks[3].id = 0x03FC0200; },
         "Check after burn failed: chunk 3 has id 0x03FC0200, expected 0x03FC0100."},
        {[](StbInfo& i) { i.chunks[1].next = 0x20000; },
         "Check after burn failed: chunk 1 (id 0x01FE0100) has next 0x00020000, expected "
         "0x00010000."},
        {[](StbInfo& i) { i.chunks[2].crc ^= 1; }, nullptr},
        {[](StbInfo& i) { std::memcpy(i.chunks[3].version, "A1.10", 6); },
         "Check after burn failed: chunk 3 (id 0x03FC0100) has another version text."},
        {[](StbInfo& i) { i.chunks[2].name[0] = 'K'; },
         "Check after burn failed: chunk 2 (id 0x02FD0200) has another name text."},
        {[](StbInfo& i) { i.chunks[4].time[0] = '2'; },
         "Check after burn failed: chunk 4 (id 0x04FB0100) has another time text."},
        // The last chunk listed ends the chain: what was lost behind it speaks first.
        {[](StbInfo& i) {
             i.chunkCount = 3;
             i.chunks[2].next = 0;
         },
         "Check after burn failed: the receiver's chain ends after 3 chunks, expected 5."},
        {[](StbInfo& i) { i.chunkCount = 4; },
         "Check after burn failed: the receiver's chain ends after 4 chunks, expected 5."},
        {[](StbInfo& i) {
             i.chunkCount = 6;
             i.chunks[5] = i.chunks[4];
         },
         "Check after burn failed: the receiver reports 6 chunks, expected 5."},
    };
    for (const Damage& damage : damages) {
        StbInfo damaged = after;
        damage.apply(damaged);
        const std::string difference = CompareReport(expected, damaged);
        if (damage.text != nullptr) {
            EXPECT_EQ(difference, damage.text);
        } else {
            EXPECT_NE(difference.find("chunk 2 (id 0x02FD0200) has CRC 0x"), std::string::npos)
                << difference;
        }
    }
}

TEST_F(AfterBurn, ChunksWithoutACrcOfTheirOwnAreExpectedAsTheReportMarksThem) {
    Accept(NewerLayout(), "allcode");
    Burn();
    const ExpectedReport expected = Expected();
    ASSERT_EQ(expected.chunks.size(), 5u);
    // The boot loader's header carries a CRC, yet its kind is always reported without one.
    EXPECT_EQ(expected.chunks[0].crc, NO_CRC_MARK);
    // The last chunk is marked as well, while the kernel keeps a CRC of its own, which shows that
    // the mark is not simply given to every chunk.
    EXPECT_EQ(expected.chunks[4].crc, NO_CRC_MARK);
    EXPECT_NE(expected.chunks[2].crc, NO_CRC_MARK);
    EXPECT_FALSE(expected.openEnded);
}

TEST_F(AfterBurn, AFlippedFlashByteIsNamedByItsOffsetAndCounted) {
    Accept(NewerLayout(), "kernel");
    Burn();
    const std::uint32_t kernelAt = table_.entries[2].fileOffset;
    std::vector<std::uint8_t> flash = flash_->Snapshot();
    flash[kernelAt + 0x1234] ^= 0x10;
    flash[kernelAt + 0x2000] ^= 0x01;
    const ByteDifference difference = ReadBackOf(flash);
    EXPECT_EQ(difference.count, 2u);
    EXPECT_EQ(difference.firstOffset, kernelAt + 0x1234u);
    EXPECT_EQ(ByteDifferenceText(difference),
              "Read-back failed: the flash differs from the image at offset 0x00021234 (2 bytes "
              "differ).");
    EXPECT_EQ(ByteDifferenceText({0x1F0000, 1}),
              "Read-back failed: the flash differs from the image at offset 0x001F0000 (1 byte "
              "differs).");
}

TEST(PlanWrittenSpans, MovedChunksAreSkippedAndOnlyNeighboursAreJoined) {
    ChunkTable table;
    table.chunkCount = 4;
    table.entries[0] = {0xE3000010, 0, 0x100, 0, 0, "allcode"};
    table.entries[1] = {0x02FD0200, 0x200, 0x400, 0x100, 1, "a"};
    table.entries[2] = {0x03FC0100, 0x200, 0x400, 0x500, 1, "b"};
    table.entries[3] = {0x04FB0100, 0x40, 0, 0x900, 1, "c"};
    const StbInfo receiver = test::ReceiverWith({{0xE3000010, 0x100, 0x50, "B"},
                                                 {0x07F80000, 0x300, 0x90, "X"},
                                                 {0x02FD0200, 0x400, 0x200, "A"}});
    UpgradePlan plan;
    plan.steps = {{PlanStepKind::Move, 0, 0x100},     {PlanStepKind::Transfer, 1, 0x400},
                  {PlanStepKind::Transfer, 2, 0x400}, {PlanStepKind::Move, 1, 0x300},
                  {PlanStepKind::Transfer, 3, 0},     {PlanStepKind::Move, 2, 0}};
    const std::vector<std::uint8_t> image = PatternData(0x1000, 7);
    const std::vector<WrittenSpan> spans = PlanWrittenSpans(plan, table, image, receiver, 0x100);
    const std::vector<WrittenSpan> wanted = {
        {0x100, {image.begin() + 0x100, image.begin() + 0x900}},
        {0xC00, {image.begin() + 0x900, image.begin() + 0x950}}};
    EXPECT_TRUE(spans == wanted);
    EXPECT_EQ(SpanBytes(spans), 0x850u);
    // A plan of the boot loader's step only writes nothing.
    plan.steps.resize(1);
    EXPECT_TRUE(PlanWrittenSpans(plan, table, image, receiver, 0x100).empty());
}

}  // namespace
}  // namespace stb
