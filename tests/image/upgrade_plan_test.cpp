// The plan of moves and transfers for each upgrade type against receivers whose chunk lists
// match the image's or differ from it, with the damage flag set or not: the marks lead to which
// steps, spans and totals, and which message or question comes first.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "image/chunk_table.h"
#include "image/image_builder.h"
#include "image/upgrade_plan.h"
#include "image/upgrade_selection.h"
#include "tests/image/image_test_support.h"
#include "tests/support/named_cases.h"

namespace stb {

// The tests build images in memory, describe receivers as chunk lists and compare the resulting
// plan with steps and totals written out by hand. ReadTable must come first, since it fills the
// ImageChoice and ChunkTable that the later calls use. ChooseWhatToWrite then turns the chosen
// list item into marks in the table, and ChooseUpgradeRoute decides between a plan, the whole
// image and a stop. Some tests set a mark themselves and call BuildUpgradePlan directly. A
// RecordingPrompt gives the answers and keeps what was shown, and this printer makes differing
// steps readable in a failure.
void PrintTo(const PlanStep& step, std::ostream* out) {
    *out << (step.kind == PlanStepKind::Move ? "MOVE" : "TRANSFER") << "(" << step.index << ", 0x"
         << std::hex << step.span << std::dec << ")";
}

namespace {

using test::PrintTo;  // the cases print as their names

using test::ReceiverChunk;
using test::ReceiverWith;
using test::RecordingPrompt;

// The three texts are compared whole. BLOCK_LIST is a question that can be answered, the other two
// are messages that end the attempt.
constexpr const char* BLOCK_NUMBER = "Block number not match, please upgrade all code.";
constexpr const char* BLOCK_LIST =
    "Block list not match, upgrade all code is suggested.\nAre you sure to continue?";
constexpr const char* SLAVE_DATA = "Slave data has been destroyed, need upgrade all code!";

// The factory image's chunks: spans (nextOffset) and CRC lengths.
constexpr std::uint32_t BOOT_SPAN = 0x10000;
// The spans and lengths repeat by hand what the factory layout holds, so a change to that layout
// needs the same change here.
constexpr std::uint32_t SN_SPAN = 0x10000;
constexpr std::uint32_t KERNEL_SPAN = 0x80000;
constexpr std::uint32_t APP_SPAN = 0x100000;
// A length is 112 header bytes plus the data. With HEAD added it is the whole chunk: for the boot
// loader 16 + 112 + 0x3000 = 0x3080 bytes, well inside its span of 0x10000.
constexpr std::uint32_t BOOT_LEN = 112 + 0x3000;
constexpr std::uint32_t SN_LEN = 112 + 0x100;
constexpr std::uint32_t KERNEL_LEN = 112 + 0xC000;
constexpr std::uint32_t APP_LEN = 112 + 0x8000;
constexpr std::uint32_t USER_LEN = 112 + 0x400;
constexpr std::uint32_t HEAD = 16;  // header bytes before the CRC range
constexpr std::uint32_t APP_ID_ELSEWHERE = 0x03FC0200;
// It differs from APP_SPAN so that a plan's span shows whether it was taken from the receiver or
// from the image.
constexpr std::uint32_t APP_SPAN_ELSEWHERE = 0x90000;

enum class Choice { Allcode, Kernel, AllcodeAndBootloader };
// The ways a receiver's list can relate to the factory image's: equal, one chunk short, or with
// the app chunk's id or next changed.
enum class ReceiverList { Same, FewerChunks, OtherAppId, OtherAppNext };

std::vector<ReceiverChunk> FactoryReceiverChunks() {
    // The order is that of the image's chunks, and Receiver relies on it: index 3 is the app chunk
    // and the last row is the user data. A next of 0 marks the end of the list.
    return {{FACTORY_BOOT_ID, BOOT_SPAN, BOOT_LEN, FACTORY_BOOT_VERSION},
            {SN_CHUNK_ID, SN_SPAN, SN_LEN, FACTORY_SN_VERSION},
            {FACTORY_KERNEL_ID, KERNEL_SPAN, KERNEL_LEN, "K2.4.27"},
            {FACTORY_APP_ID, APP_SPAN, APP_LEN, "A1.10"},
            {FACTORY_USERDATA_ID, 0, USER_LEN, "D1"}};
}

StbInfo Receiver(ReceiverList list, bool damaged) {
    std::vector<ReceiverChunk> chunks = FactoryReceiverChunks();
    switch (list) {
        case ReceiverList::Same:
            break;
        case ReceiverList::FewerChunks:
            // Leaves four chunks against the image's five, so the counts already differ.
            chunks.pop_back();
            break;
        case ReceiverList::OtherAppId:
            chunks[3].id = APP_ID_ELSEWHERE;
            break;
        case ReceiverList::OtherAppNext:
            chunks[3].next = APP_SPAN_ELSEWHERE;
            break;
    }
    // Any damage is passed on as a dataDestroyed of 1, and 0 stands for a sound receiver.
    return ReceiverWith(chunks, damaged ? 1 : 0);
}

// Reads a built image's table as Browse does, without a file.
void ReadTable(const ImageLayout& layout, ImageChoice& setup, ChunkTable& table) {
    // The results go out through parameters because the ASSERT macros below need a function that
    // returns void.
    BuiltImage image;
    std::string error;
    ASSERT_TRUE(BuildImage(layout, image, error)) << error;
    MemoryImage source(image.bytes);
    // The chain check gives the number of chunks that ReadChunkTable then reads, so it has to run
    // first.
    const std::uint32_t count = CheckImageChain(source, IMAGE_SIZE_2M);
    ASSERT_TRUE(ReadChunkTable(source, count, table, setup.singleChunkImage));
    // Just a name: the image was built in memory and this function writes no file.
    setup.filePath = setup.acceptedPath = "image.abs";
    // Needs the table and the singleChunkImage flag, both filled by ReadChunkTable above.
    setup.upgradeTypes = BuildUpgradeTypeList(table, setup.singleChunkImage);
}

std::int32_t ItemFor(Choice choice) {
    // The values are positions in the upgrade type list of the five-chunk factory image. Item 0 is
    // "allcode", item 2 leads to table entry 2, the kernel, and item 5 comes after the chunks' own
    // positions 0 to 4.
    switch (choice) {
        case Choice::Allcode:
            return 0;
        case Choice::Kernel:
            return 2;
        case Choice::AllcodeAndBootloader:
            return 5;
    }
    // Reached only by a value outside the enum; the function still has to return something.
    return -1;
}

struct PlanCase {
    const char* name;
    Choice choice;
    ReceiverList list;
    bool damaged;
    // The answer the prompt gives if it is asked. Some cases that stop without a question set it
    // to true, so the stop cannot come from a "no".
    bool answerYes;
    UpgradeRoute route;
    const char* message;  // "" for none
    bool asked;
    // The index of a Move counts the receiver's chunks and that of a Transfer the image's table
    // entries; the single-chunk cases below show the difference.
    std::vector<PlanStep> steps;
    // Burning counts a chunk's span, or its length plus HEAD when it is the last one and has no
    // span. The boot loader in position 0 is left out.
    std::uint64_t burnTotal;
    // Downloading counts a transferred chunk like burning does, but a moved one only with its
    // length plus HEAD.
    std::uint64_t downloadTotal;
};

// "allcode" always goes on the image's layout.
const std::vector<PlanStep> IMAGE_LAYOUT = {{PlanStepKind::Move, 0, BOOT_SPAN},
                                            {PlanStepKind::Transfer, 1, SN_SPAN},
                                            {PlanStepKind::Transfer, 2, KERNEL_SPAN},
                                            {PlanStepKind::Transfer, 3, APP_SPAN},
                                            {PlanStepKind::Transfer, 4, 0}};
// In numbers: 0x10000 + 0x80000 + 0x100000 = 1638400, and the last chunk adds 112 + 1024 + 16 =
// 1152, which gives 1639552.
constexpr std::uint64_t IMAGE_LAYOUT_BURN = SN_SPAN + KERNEL_SPAN + APP_SPAN + USER_LEN + HEAD;
// Every counted chunk is transferred, so nothing is cheaper to download than to burn and the
// totals are equal.
constexpr std::uint64_t IMAGE_LAYOUT_DOWNLOAD = IMAGE_LAYOUT_BURN;

// The kernel in place of the receiver's, every other receiver chunk kept.
std::vector<PlanStep> KernelIntoReceiver(std::uint32_t appSpan) {
    // The app's span is a parameter because a moved chunk keeps the span the receiver gives it,
    // 0x90000 in the OtherAppNext case.
    return {{PlanStepKind::Move, 0, BOOT_SPAN},
            {PlanStepKind::Move, 1, SN_SPAN},
            {PlanStepKind::Transfer, 2, KERNEL_SPAN},
            {PlanStepKind::Move, 3, appSpan},
            {PlanStepKind::Move, 4, 0}};
}
// 384 for the SN chunk, 524288 for the kernel, 32896 for the app and 1152 for the user data make
// 558720. The app's span plays no part, so one constant serves both receivers.
constexpr std::uint64_t KERNEL_DOWNLOAD =
    (SN_LEN + HEAD) + KERNEL_SPAN + (APP_LEN + HEAD) + (USER_LEN + HEAD);
constexpr std::uint64_t KernelBurn(std::uint32_t appSpan) {
    // With an app span of 0x100000 this is 1639552, with 0x90000 it is 1180800.
    return SN_SPAN + KERNEL_SPAN + appSpan + (USER_LEN + HEAD);
}

using enum Choice;
using enum ReceiverList;
using enum UpgradeRoute;

// The rows fix the order of the checks. "allcode" goes on whatever the receiver's list or damage
// flag says. For one chunk, damage comes first, so a damaged receiver with another id gets the
// message and no question; a differing count stops next, and a differing id or next is left to the
// user. The whole image takes its own route without steps, totals, messages or questions.
const PlanCase PLAN_CASES[] = {
    {"allcode_same_list", Allcode, Same, false, false, Plan, "", false, IMAGE_LAYOUT,
     IMAGE_LAYOUT_BURN, IMAGE_LAYOUT_DOWNLOAD},
    {"allcode_fewer_chunks_without_a_message", Allcode, FewerChunks, false, false, Plan, "", false,
     IMAGE_LAYOUT, IMAGE_LAYOUT_BURN, IMAGE_LAYOUT_DOWNLOAD},
    {"allcode_other_id_without_a_question", Allcode, OtherAppId, false, false, Plan, "", false,
     IMAGE_LAYOUT, IMAGE_LAYOUT_BURN, IMAGE_LAYOUT_DOWNLOAD},
    {"allcode_other_next_without_a_question", Allcode, OtherAppNext, false, false, Plan, "", false,
     IMAGE_LAYOUT, IMAGE_LAYOUT_BURN, IMAGE_LAYOUT_DOWNLOAD},
    {"allcode_on_a_damaged_receiver", Allcode, Same, true, false, Plan, "", false, IMAGE_LAYOUT,
     IMAGE_LAYOUT_BURN, IMAGE_LAYOUT_DOWNLOAD},
    {"allcode_on_a_damaged_receiver_with_fewer_chunks", Allcode, FewerChunks, true, false, Plan, "",
     false, IMAGE_LAYOUT, IMAGE_LAYOUT_BURN, IMAGE_LAYOUT_DOWNLOAD},
    {"one_chunk_same_list", Kernel, Same, false, false, Plan, "", false,
     KernelIntoReceiver(APP_SPAN), KernelBurn(APP_SPAN), KERNEL_DOWNLOAD},
    {"one_chunk_fewer_chunks",
     Kernel,
     FewerChunks,
     false,
     true,
     Stop,
     BLOCK_NUMBER,
     false,
     {},
     0,
     0},
    {"one_chunk_other_id_answered_no", Kernel, OtherAppId, false, false, Stop, "", true, {}, 0, 0},
    {"one_chunk_other_id_answered_yes", Kernel, OtherAppId, false, true, Plan, "", true,
     KernelIntoReceiver(APP_SPAN), KernelBurn(APP_SPAN), KERNEL_DOWNLOAD},
    {"one_chunk_other_next_answered_no",
     Kernel,
     OtherAppNext,
     false,
     false,
     Stop,
     "",
     true,
     {},
     0,
     0},
    {"one_chunk_other_next_answered_yes", Kernel, OtherAppNext, false, true, Plan, "", true,
     KernelIntoReceiver(APP_SPAN_ELSEWHERE), KernelBurn(APP_SPAN_ELSEWHERE), KERNEL_DOWNLOAD},
    {"one_chunk_on_a_damaged_receiver",
     Kernel,
     Same,
     true,
     true,
     SlaveDataDestroyed,
     SLAVE_DATA,
     false,
     {},
     0,
     0},
    {"one_chunk_on_a_damaged_receiver_with_other_id",
     Kernel,
     OtherAppId,
     true,
     true,
     SlaveDataDestroyed,
     SLAVE_DATA,
     false,
     {},
     0,
     0},
    {"whole_image_same_list",
     AllcodeAndBootloader,
     Same,
     false,
     false,
     UpgradeRoute::WholeImage,
     "",
     false,
     {},
     0,
     0},
    {"whole_image_fewer_chunks",
     AllcodeAndBootloader,
     FewerChunks,
     false,
     false,
     UpgradeRoute::WholeImage,
     "",
     false,
     {},
     0,
     0},
    {"whole_image_on_a_damaged_receiver",
     AllcodeAndBootloader,
     OtherAppId,
     true,
     false,
     UpgradeRoute::WholeImage,
     "",
     false,
     {},
     0,
     0},
};

class UpgradePlanCase : public ::testing::TestWithParam<PlanCase> {};

TEST_P(UpgradePlanCase, GivesTheStepsTotalsAndMessagesOfItsCase) {
    const PlanCase& c = GetParam();
    ImageChoice setup;
    ChunkTable table;
    ReadTable(FactoryImageLayout(), setup, table);
    RecordingPrompt prompt(c.answerYes);
    setup.typeIndex = ItemFor(c.choice);
    bool writeBootLoader = false;
    // Sets the marks in the table and the boot loader flag from typeIndex, and must run before the
    // route is chosen from them.
    ASSERT_TRUE(ChooseWhatToWrite(setup, table, writeBootLoader, prompt));
    const StbInfo receiver = Receiver(c.list, c.damaged);
    UpgradePlan plan;
    // Cases that stop or write the whole image expect no steps at all, so the old step has to be
    // cleared on those routes too.
    plan.steps.push_back({PlanStepKind::Transfer, 9, 9});  // left over from an earlier job
    const UpgradeRoute route = ChooseUpgradeRoute(setup.selectedIndex, writeBootLoader, table,
                                                  setup.singleChunkImage, receiver, plan, prompt);
    EXPECT_EQ(route, c.route);
    EXPECT_EQ(prompt.OnlyMessage(), c.message);
    // The whole list is compared, so asking the same question twice would fail as well.
    EXPECT_EQ(prompt.questions,
              c.asked ? std::vector<std::string>{BLOCK_LIST} : std::vector<std::string>{});
    EXPECT_EQ(plan.steps, c.steps);
    EXPECT_EQ(plan.burnTotal, c.burnTotal);
    EXPECT_EQ(plan.downloadTotal, c.downloadTotal);
}

INSTANTIATE_TEST_SUITE_P(FactoryImage, UpgradePlanCase, ::testing::ValuesIn(PLAN_CASES),
                         test::CaseName());

TEST(UpgradePlan, BlockNumberMessageBelongsToTheSheet) {
    ImageChoice setup;
    ChunkTable table;
    ReadTable(FactoryImageLayout(), setup, table);
    // Marks the kernel entry by hand, which reaches BuildUpgradePlan without going through the
    // type list. One marked chunk out of several makes the lists matter.
    table.entries[2].selected = 1;
    RecordingPrompt prompt;
    UpgradePlan plan;
    EXPECT_FALSE(BuildUpgradePlan(table, false, Receiver(FewerChunks, false), plan, prompt));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].owner, MessageOwner::Sheet);
    EXPECT_EQ(prompt.messages[0].caption, "Error");
}

constexpr std::uint32_t SINGLE_ID = 0x08F71234;
// 112 + 512 = 624, and with HEAD the chunk takes up 640 bytes, the number the two fitting cases
// turn on.
constexpr std::uint32_t SINGLE_LEN = 112 + 0x200;
constexpr std::uint32_t RECEIVER_SINGLE_SPAN = 0x40000;

ImageLayout SingleChunkLayout() {
    // The chunk has no next offset of its own, so any span other than 0 in the plan must come from
    // the receiver.
    return {IMAGE_SIZE_2M, {{SINGLE_ID, "single", "S1", PatternData(0x200, 5), true, {}, {}}}};
}

struct SingleCase {
    const char* name;
    std::vector<ReceiverChunk> receiver;
    bool damaged;
    UpgradeRoute route;
    std::vector<PlanStep> steps;
    const char* message = nullptr;            // the one message shown, if any
    const char* details = "";                 // its details
    std::uint32_t flashSize = IMAGE_SIZE_2M;  // the receiver's; 0 when its flash id is unknown
};

const SingleCase SINGLE_CASES[] = {
    {"replaces_the_receivers_chunk_of_its_id_keeping_the_receivers_span",
     {{FACTORY_BOOT_ID, BOOT_SPAN, BOOT_LEN, "Q5817"},
      {SN_CHUNK_ID, SN_SPAN, SN_LEN, "HW"},
      {SINGLE_ID, RECEIVER_SINGLE_SPAN, 0x100, "old"},
      {FACTORY_APP_ID, 0, APP_LEN, "A"}},
     false,
     Plan,
     {{PlanStepKind::Move, 0, BOOT_SPAN},
      {PlanStepKind::Move, 1, SN_SPAN},
      {PlanStepKind::Transfer, 0, RECEIVER_SINGLE_SPAN},
      {PlanStepKind::Move, 3, 0}}},
    {"skips_every_list_comparison",
     {{FACTORY_BOOT_ID, BOOT_SPAN, BOOT_LEN, "Q5817"}, {SINGLE_ID, 0, 0x100, "old"}},
     false,
     Plan,
     {{PlanStepKind::Move, 0, BOOT_SPAN}, {PlanStepKind::Transfer, 0, 0}}},
    {"goes_on_with_a_damaged_receiver",
     {{FACTORY_BOOT_ID, BOOT_SPAN, BOOT_LEN, "Q5817"}, {SINGLE_ID, 0, 0x100, "old"}},
     true,
     Plan,
     {{PlanStepKind::Move, 0, BOOT_SPAN}, {PlanStepKind::Transfer, 0, 0}}},
    {"replaces_only_the_first_of_two_receiver_chunks_of_its_id",
     {{FACTORY_BOOT_ID, BOOT_SPAN, BOOT_LEN, "Q5817"},
      {SINGLE_ID, 0x1000, 0x100, "first"},
      {SINGLE_ID, 0, 0x100, "second"}},
     false,
     Plan,
     {{PlanStepKind::Move, 0, BOOT_SPAN},
      {PlanStepKind::Transfer, 0, 0x1000},
      {PlanStepKind::Move, 2, 0}}},
    {"stops_when_the_receiver_lacks_its_id",
     {{FACTORY_BOOT_ID, BOOT_SPAN, BOOT_LEN, "Q5817"}, {FACTORY_APP_ID, 0, APP_LEN, "A"}},
     false,
     Stop,
     {}},
    {"never_replaces_the_boot_loaders_position",
     {{SINGLE_ID, BOOT_SPAN, BOOT_LEN, "Q5817"}, {FACTORY_APP_ID, 0, APP_LEN, "A"}},
     false,
     Stop,
     {}},
    // Written into that place it would overrun the receiver's next chunk.
    {"refuses_a_place_shorter_than_the_chunk",
     {{FACTORY_BOOT_ID, BOOT_SPAN, BOOT_LEN, "Q5817"},
      {SINGLE_ID, SINGLE_LEN + HEAD - 1, 0x100, "old"},
      {FACTORY_APP_ID, 0, APP_LEN, "A"}},
     false,
     Stop,
     {},
     CHUNK_DOES_NOT_FIT_TEXT,
     "chunk 0x08F71234 needs 0x280 bytes, its place in the receiver's flash holds 0x27F"},
    // A place's span is a length read from the line: one past the flash's end, one that would
    // go as a negative length on the wire, one over 2^31 where the flash size is unknown.
    {"refuses_a_place_past_the_end_of_the_flash",
     {{FACTORY_BOOT_ID, BOOT_SPAN, BOOT_LEN, "Q5817"},
      {SINGLE_ID, IMAGE_SIZE_2M - BOOT_SPAN + 1, 0x100, "old"},
      {FACTORY_APP_ID, 0, APP_LEN, "A"}},
     false,
     Stop,
     {},
     DAMAGED_CHUNK_TABLE_TEXT,
     "chunk 1 (id 0x08F71234) claims a place of 0x001F0001 bytes at 0x00010000, past the end of "
     "the receiver's flash"},
    {"refuses_a_place_that_would_go_as_a_negative_length",
     {{FACTORY_BOOT_ID, BOOT_SPAN, BOOT_LEN, "Q5817"},
      {SINGLE_ID, 0xFFFFFF00, 0x100, "old"},
      {FACTORY_APP_ID, 0, APP_LEN, "A"}},
     false,
     Stop,
     {},
     DAMAGED_CHUNK_TABLE_TEXT,
     "chunk 1 (id 0x08F71234) claims a place of 0xFFFFFF00 bytes at 0x00010000, past the end of "
     "the receiver's flash"},
    {"refuses_a_place_over_2_31_of_an_unknown_flash",
     {{FACTORY_BOOT_ID, BOOT_SPAN, BOOT_LEN, "Q5817"},
      {SINGLE_ID, 0x80000000, 0x100, "old"},
      {FACTORY_APP_ID, 0, APP_LEN, "A"}},
     false,
     Stop,
     {},
     DAMAGED_CHUNK_TABLE_TEXT,
     "chunk 1 (id 0x08F71234) claims a place of 0x80000000 bytes at 0x00010000, more than a "
     "transfer can carry",
     0},
    {"refuses_a_boot_loader_place_past_the_end_of_the_flash",
     {{FACTORY_BOOT_ID, IMAGE_SIZE_2M + BOOT_SPAN, BOOT_LEN, "Q5817"},
      {SINGLE_ID, 0, 0x100, "old"}},
     false,
     Stop,
     {},
     DAMAGED_CHUNK_TABLE_TEXT,
     "chunk 0 (id 0xE3000010) claims a place of 0x00210000 bytes at 0x00000000, past the end of "
     "the receiver's flash"},
    {"takes_a_place_exactly_its_size",
     {{FACTORY_BOOT_ID, BOOT_SPAN, BOOT_LEN, "Q5817"},
      {SINGLE_ID, SINGLE_LEN + HEAD, 0x100, "old"},
      {FACTORY_APP_ID, 0, APP_LEN, "A"}},
     false,
     Plan,
     {{PlanStepKind::Move, 0, BOOT_SPAN},
      {PlanStepKind::Transfer, 0, SINGLE_LEN + HEAD},
      {PlanStepKind::Move, 2, 0}}},
};

class SingleChunkPlan : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleChunkPlan, WritesItsChunkIntoTheReceiversLayout) {
    const SingleCase& c = GetParam();
    ImageChoice setup;
    ChunkTable table;
    ReadTable(SingleChunkLayout(), setup, table);
    ASSERT_TRUE(setup.singleChunkImage);
    RecordingPrompt prompt;
    setup.typeIndex = 0;
    bool writeBootLoader = false;
    ASSERT_TRUE(ChooseWhatToWrite(setup, table, writeBootLoader, prompt));
    UpgradePlan plan;
    StbInfo receiver = ReceiverWith(c.receiver, c.damaged ? 1 : 0);
    receiver.flashSize = c.flashSize;
    EXPECT_EQ(ChooseUpgradeRoute(setup.selectedIndex, writeBootLoader, table, true, receiver, plan,
                                 prompt),
              c.route);
    EXPECT_EQ(prompt.OnlyMessage(), c.message != nullptr ? c.message : "");
    EXPECT_EQ(prompt.messages.empty() ? "" : prompt.messages[0].details, c.details);
    EXPECT_TRUE(prompt.questions.empty());
    EXPECT_EQ(plan.steps, c.steps);
}

INSTANTIATE_TEST_SUITE_P(SingleChunkImage, SingleChunkPlan, ::testing::ValuesIn(SINGLE_CASES),
                         test::CaseName());

// The chunk fills its place in the receiver's layout, so both totals count the place.
TEST(UpgradePlan, SingleChunkImageTotalsUseTheReceiversSpan) {
    ImageChoice setup;
    ChunkTable table;
    ReadTable(SingleChunkLayout(), setup, table);
    table.entries[0].selected = 1;
    RecordingPrompt prompt;
    UpgradePlan plan;
    // Takes its receiver from the first row of SINGLE_CASES, so a change to that row changes the
    // totals expected here.
    ASSERT_TRUE(
        BuildUpgradePlan(table, true, ReceiverWith(SINGLE_CASES[0].receiver), plan, prompt));
    // 65536 + 262144 + 32896 = 360576. The app is the receiver's last chunk with a next of 0, so
    // it counts with its length plus HEAD.
    EXPECT_EQ(plan.burnTotal, SN_SPAN + RECEIVER_SINGLE_SPAN + APP_LEN + HEAD);
    // 384 + 262144 + 32896 = 295424: the moved SN chunk counts with its length plus HEAD instead
    // of its span.
    EXPECT_EQ(plan.downloadTotal, (SN_LEN + HEAD) + RECEIVER_SINGLE_SPAN + (APP_LEN + HEAD));
}

TEST(UpgradePlan, ChoosingTheOneChunkOfATwoEntryTableIsPlannedAsAllcode) {
    ImageChoice setup;
    ChunkTable table;
    ImageLayout layout = {IMAGE_SIZE_2M,
                          {{FACTORY_BOOT_ID, "boot", "Q5817", PatternData(16, 1), true, 0x1000, {}},
                           {FACTORY_KERNEL_ID, "kernel", "K", PatternData(16, 2), true, {}, {}}}};
    ReadTable(layout, setup, table);
    RecordingPrompt prompt;
    // Item 1 marks the kernel, which is the only entry besides the boot loader, so the marks are
    // the same as for "allcode".
    setup.typeIndex = 1;
    bool writeBootLoader = false;
    ASSERT_TRUE(ChooseWhatToWrite(setup, table, writeBootLoader, prompt));
    UpgradePlan plan;
    // The receiver's list differs in count, yet no message comes: every code entry is marked.
    ASSERT_TRUE(BuildUpgradePlan(table, false, Receiver(Same, false), plan, prompt));
    EXPECT_TRUE(prompt.messages.empty());
    // The image gives its boot loader a next of 0x1000, yet the step has the receiver's 0x10000:
    // the boot loader stays where it is and keeps the receiver's span. The kernel's 0 comes from
    // the image, where it is last.
    EXPECT_EQ(plan.steps, (std::vector<PlanStep>{{PlanStepKind::Move, 0, BOOT_SPAN},
                                                 {PlanStepKind::Transfer, 1, 0}}));
    // 112 + 16 + 16 = 144 bytes, the kernel alone.
    EXPECT_EQ(plan.burnTotal, 112 + 16 + HEAD);
}

TEST(UpgradePlan, AllcodeOfAnImageWithOnlyTheBootLoaderPlansNothingToWrite) {
    ImageChoice setup;
    ChunkTable table;
    ReadTable(
        {IMAGE_SIZE_2M, {{FACTORY_BOOT_ID, "boot", "Q5817", PatternData(16, 1), true, {}, {}}}},
        setup, table);
    RecordingPrompt prompt;
    setup.typeIndex = 0;
    bool writeBootLoader = false;
    ASSERT_TRUE(ChooseWhatToWrite(setup, table, writeBootLoader, prompt));
    UpgradePlan plan;
    ASSERT_TRUE(BuildUpgradePlan(table, false, Receiver(Same, false), plan, prompt));
    // One step is still planned, but position 0 counts in neither total, so both stay 0.
    EXPECT_EQ(plan.stepCount(), 1u);
    EXPECT_EQ(plan.burnTotal, 0u);
    EXPECT_EQ(plan.downloadTotal, 0u);
}

TEST(UpgradePlan, HugeLengthsOfLastChunksDoNotWrapTheTotals) {
    ImageChoice setup;
    ChunkTable table;
    ReadTable(FactoryImageLayout(), setup, table);
    // With only the kernel marked, the receiver's last chunk is moved, and its length from the
    // receiver enters the totals.
    table.entries[2].selected = 1;
    std::vector<ReceiverChunk> chunks = FactoryReceiverChunks();
    // Adding HEAD gives 0x100000008, which 32 bits would cut to 8. The lists still match, since
    // lengths are not compared.
    chunks[4].length = 0xFFFFFFF8;
    RecordingPrompt prompt;
    UpgradePlan plan;
    ASSERT_TRUE(BuildUpgradePlan(table, false, ReceiverWith(chunks), plan, prompt));
    // The ull suffix makes the expected sum 64 bits wide before the large length is added; the
    // three spans before it fit in 32 bits.
    EXPECT_EQ(plan.burnTotal, SN_SPAN + KERNEL_SPAN + APP_SPAN + 0xFFFFFFF8ull + HEAD);
}

struct MatchCase {
    const char* name;
    // Edits a receiver that matches the image, so each case differs only in what it changes.
    std::function<void(StbInfo&)> change;
    ChunkListMatch result;
};

class ChunkListMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ChunkListMatching, NamesTheFirstDifference) {
    ImageChoice setup;
    ChunkTable table;
    ReadTable(FactoryImageLayout(), setup, table);
    StbInfo receiver = ReceiverWith(FactoryReceiverChunks());
    GetParam().change(receiver);
    // Calls the comparison alone, without marks or a prompt, so the result is not mixed with what
    // a plan makes of it.
    EXPECT_EQ(MatchChunkLists(table, receiver), GetParam().result);
}

// The count is compared before any chunk: one_chunk_more raises only the number and fills in no
// sixth chunk.
INSTANTIATE_TEST_SUITE_P(
    Lists, ChunkListMatching,
    ::testing::Values(MatchCase{"same_lists", [](StbInfo&) {}, ChunkListMatch::ListsMatch},
                      MatchCase{"boot_loader_is_never_compared",
                                [](StbInfo& r) {
                                    // Both fields of position 0 are changed and the lists still
                                    // match, so the comparison starts at position 1.
                                    r.chunks[0].id = 0x11111111;
                                    r.chunks[0].next = 0x123;
                                },
                                ChunkListMatch::ListsMatch},
                      MatchCase{"one_chunk_more", [](StbInfo& r) { r.chunkCount = 6; },
                                ChunkListMatch::CountsDiffer},
                      MatchCase{"other_id", [](StbInfo& r) { r.chunks[4].id = 0x04FB0200; },
                                ChunkListMatch::IdDiffers},
                      MatchCase{"other_next", [](StbInfo& r) { r.chunks[1].next = 0x20000; },
                                ChunkListMatch::NextDiffers},
                      MatchCase{"id_before_next_in_the_same_chunk",
                                [](StbInfo& r) {
                                    // Both fields of chunk 2 differ and the id is reported, so
                                    // within a chunk the id is compared first.
                                    r.chunks[2].id = 0x02FD0300;
                                    r.chunks[2].next = 0x1000;
                                },
                                ChunkListMatch::IdDiffers},
                      MatchCase{"earlier_chunk_decides",
                                [](StbInfo& r) {
                                    // Chunk 1 differs in next and chunk 3 in id. The answer is
                                    // NextDiffers, so the lists are walked chunk by chunk, not
                                    // first for all ids and then for all nexts.
                                    r.chunks[1].next = 0x20000;
                                    r.chunks[3].id = 0x03FC0300;
                                },
                                ChunkListMatch::NextDiffers}),
    test::CaseName());

}  // namespace
}  // namespace stb
