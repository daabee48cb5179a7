// The boot-loader and hardware text rules between an image and a receiver, on their own and
// with the image's texts read from real files.
#include <gtest/gtest.h>

#include <cstring>

#include "image/compatibility.h"
#include "tests/image/image_test_support.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::ReceiverChunk;
using test::ReceiverWith;
using test::RecordingPrompt;

constexpr const char* ONLY_FOR = "This tool only for 7726K STB!";
constexpr const char* NOT_COMPATIBLE = "STB version is not compatible!";
constexpr const char* TOO_LOW = "The bootloader version of software is too low, please check it!";
constexpr const char* UPGRADE_BOOT = "Please upgrade bootloader!";
constexpr const char* WRONG_HW =
    "SW is not designed for this HW, please change back to offical SW!";
constexpr const char* WRONG_FLASH =
    "Flash size of the image does not match the STB, please check it!";

// The field starts as zeros and the copy stops at the shorter of the two sizes. "HW77" gives four
// characters with zeros behind them; a text longer than the field is cut and gets no closing zero.
HeaderText Text(const std::string& text) {
    HeaderText field{};
    std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
    return field;
}

// The message field decides both expected results: an empty text means the image passes, any other
// means it is refused with exactly that message.
struct CompareCase {
    const char* name;
    std::string imageBoot;
    std::string receiverBoot;
    std::string imageHardware;
    std::string receiverHardware;
    bool writeBootLoader;
    const char* message;  // "" when the image suits the receiver
};

// The cases pin the order of the rules. The chip model is judged before the sixth byte: a receiver
// with an empty boot text breaks both and gets ONLY_FOR. The boot loaders are judged before the
// hardware: a lower boot loader together with "HW0000" gets TOO_LOW.
class VersionRules : public ::testing::TestWithParam<CompareCase> {};

TEST_P(VersionRules, RefuseWithTheFirstRuleThatFails) {
    const CompareCase& c = GetParam();
    RecordingPrompt prompt;
    // The image's texts go first and the receiver's second. Swapped, a higher image boot loader
    // would look lower, and UPGRADE_BOOT and TOO_LOW would change places.
    const bool suited = CompareVersionTexts({Text(c.imageBoot), Text(c.imageHardware)},
                                            {Text(c.receiverBoot), Text(c.receiverHardware)},
                                            c.writeBootLoader, prompt);
    EXPECT_EQ(prompt.OnlyMessage(), c.message);
    EXPECT_EQ(suited, std::string(c.message).empty());
    for (const Message& message : prompt.messages) {
        EXPECT_EQ(message.owner, MessageOwner::Application);
    }
}

// Twelve bytes, which is as far as the ordering looks: "Q5817" is the chip model, "B" is the sixth
// byte with a rule of its own, and "010203" decides between higher and lower.
const std::string BOOT = "Q5817B010203";
const std::string HW = "HW7726SN01";

// "Q5817B010204" is higher than BOOT by its last byte, 4 against 3, and needs the boot loader
// written with it. "Q5817B0102" is lower because its eleventh byte is zero padding where BOOT has
// '0'. The byte 0xC8 counts as 200 and ranks above 'A', 65; read as a signed char it would be -56
// and the case would give TOO_LOW. "zz" and "aa" are bytes thirteen and fourteen and change
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, VersionRules,
    ::testing::Values(
        CompareCase{"equal_boot_loaders_pass_without_the_boot_loader", BOOT, BOOT, HW, HW, 0, ""},
        CompareCase{"equal_boot_loaders_pass_with_the_boot_loader", BOOT, BOOT, HW, HW, 1, ""},
        CompareCase{"higher_boot_loader_needs_the_boot_loader_chosen", "Q5817B010204", BOOT, HW, HW,
                    0, UPGRADE_BOOT},
        CompareCase{"higher_boot_loader_passes_with_the_boot_loader", "Q5817B010204", BOOT, HW, HW,
                    1, ""},
        CompareCase{"lower_boot_loader_never_passes", "Q5817B010202", BOOT, HW, HW, 0, TOO_LOW},
        CompareCase{"lower_boot_loader_fails_with_the_boot_loader_too", "Q5817B010202", BOOT, HW,
                    HW, 1, TOO_LOW},
        CompareCase{"shorter_image_text_is_lower", "Q5817B0102", BOOT, HW, HW, 1, TOO_LOW},
        CompareCase{"bytes_from_the_thirteenth_on_are_not_ordered", BOOT + "zz", BOOT + "aa", HW,
                    HW, 0, ""},
        CompareCase{"bytes_compare_unsigned", "Q5817B0\xC8", "Q5817B0A", HW, HW, 0, UPGRADE_BOOT},
        CompareCase{"receiver_of_another_chip_model", "Q5818B010203", "Q5818B010203", HW, HW, 1,
                    ONLY_FOR},
        CompareCase{"chip_model_is_the_first_five_bytes", "Q5817XB", "Q5817XB", HW, HW, 0, ""},
        CompareCase{"sixth_byte_differs_even_when_the_image_is_higher", "Q5817C010203", BOOT, HW,
                    HW, 1, NOT_COMPATIBLE},
        CompareCase{"hardware_texts_differ_in_the_first_six_bytes", BOOT, BOOT, "HW7727SN01", HW, 0,
                    WRONG_HW},
        CompareCase{"hardware_texts_differ_after_six_bytes", BOOT, BOOT, "HW7726XX", HW, 0, ""},
        CompareCase{"boot_loader_rules_come_before_the_hardware", "Q5817B010202", BOOT, "HW0000",
                    HW, 0, TOO_LOW},
        CompareCase{"image_without_hardware_text_against_a_receivers", BOOT, BOOT, "", HW, 0,
                    WRONG_HW},
        CompareCase{"neither_side_with_a_hardware_text", BOOT, BOOT, "", "", 0, ""},
        CompareCase{"receiver_without_a_boot_loader_text", BOOT, "", HW, HW, 1, ONLY_FOR}),
    test::CaseName());

TEST(VersionRuleDetails, NameBothTextsCompared) {
    RecordingPrompt prompt;
    ASSERT_EQ(
        CompareVersionTexts({Text("Q5817B010202"), Text(HW)}, {Text(BOOT), Text(HW)}, 0, prompt),
        0);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, TOO_LOW);
    EXPECT_EQ(prompt.messages[0].details,
              "the image's boot loader is \"Q5817B010202\", the receiver's \"Q5817B010203\"");
}

// Only a newer boot loader without "allcode + bootloader" is refused for the loader's age; every
// other rule refuses an image that is not made for the receiver. The class comes from this.
TEST(VersionRuleCauses, OnlyTheNewerBootLoaderIsRefusedAsAnOlderLoader) {
    const struct {
        const char* name;
        VersionTexts image;
        VersionTexts receiver;
        FailureCause cause;
    } cases[] = {
        {"newer",
         {Text("Q5817B010204"), Text(HW)},
         {Text(BOOT), Text(HW)},
         FailureCause::OlderBootLoader},
        {"lower",
         {Text("Q5817B010202"), Text(HW)},
         {Text(BOOT), Text(HW)},
         FailureCause::OtherReceiver},
        {"chip",
         {Text("Q5818B010203"), Text(HW)},
         {Text("Q5818B010203"), Text(HW)},
         FailureCause::OtherReceiver},
        {"family",
         {Text("Q5817C010203"), Text(HW)},
         {Text(BOOT), Text(HW)},
         FailureCause::OtherReceiver},
        {"hardware",
         {Text(BOOT), Text("HW7727SN01")},
         {Text(BOOT), Text(HW)},
         FailureCause::OtherReceiver},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompt prompt;
        EXPECT_FALSE(CompareVersionTexts(c.image, c.receiver, false, prompt));
        ASSERT_EQ(prompt.messages.size(), 1u);
        EXPECT_EQ(prompt.messages[0].cause, c.cause);
    }
    RecordingPrompt prompt;
    EXPECT_FALSE(CompareFlashSizes(IMAGE_SIZE_4M, IMAGE_SIZE_2M, prompt));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].cause, FailureCause::OtherReceiver);
}

struct FlashSizeCase {
    const char* name;
    std::uint32_t image;
    std::uint32_t receiver;
    const char* details;  // "" when the sizes suit
};

class FlashSizeRule : public ::testing::TestWithParam<FlashSizeCase> {};

TEST_P(FlashSizeRule, RefusesAnImageMadeForAnotherKnownFlashSize) {
    const FlashSizeCase& c = GetParam();
    RecordingPrompt prompt;
    const bool suits = std::string(c.details).empty();
    EXPECT_EQ(CompareFlashSizes(c.image, c.receiver, prompt), suits);
    // A suitable size shows no message, so the checks on messages[0] below must be skipped.
    if (suits) {
        EXPECT_TRUE(prompt.messages.empty());
        return;
    }
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, WRONG_FLASH);
    EXPECT_EQ(prompt.messages[0].owner, MessageOwner::Application);
    EXPECT_EQ(prompt.messages[0].details, c.details);
}

// A receiver size of zero means unknown and passes. 0x80000 bytes are 512 times 1024, so the
// details give that size in KiB; counted in whole MiB it would read as 0.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FlashSizeRule,
    ::testing::Values(
        FlashSizeCase{"same_size_2m", IMAGE_SIZE_2M, IMAGE_SIZE_2M, ""},
        FlashSizeCase{"same_size_4m", IMAGE_SIZE_4M, IMAGE_SIZE_4M, ""},
        FlashSizeCase{"unknown_receiver_size_is_not_refused", IMAGE_SIZE_4M, 0, ""},
        FlashSizeCase{"four_mib_image_on_a_two_mib_receiver", IMAGE_SIZE_4M, IMAGE_SIZE_2M,
                      "the image is made for 4 MiB of flash, the receiver has 2 MiB"},
        FlashSizeCase{"two_mib_image_on_a_four_mib_receiver", IMAGE_SIZE_2M, IMAGE_SIZE_4M,
                      "the image is made for 2 MiB of flash, the receiver has 4 MiB"},
        FlashSizeCase{"two_mib_image_on_a_512_kib_receiver", IMAGE_SIZE_2M, 0x80000,
                      "the image is made for 2 MiB of flash, the receiver has 512 KiB"}),
    test::CaseName());

TEST(ReceiverTexts, AreZeroPaddedAfterTheirText) {
    const StbInfo info =
        ReceiverWith({{FACTORY_BOOT_ID, 0x10000, 0, "Q5817B01"}, {SN_CHUNK_ID, 0, 0, "HW77"}});
    // Confirms the premise: "Q5817B01" takes bytes 0 to 7, and byte 10 behind it is 0xFF in the
    // receiver's data. The comparison below can hold only if ReceiverVersionTexts puts zeros
    // there. The cast matters because 0xFF held in a signed char would compare as -1.
    ASSERT_EQ(static_cast<std::uint8_t>(info.chunks[0].version[10]), 0xFF);
    const VersionTexts texts = ReceiverVersionTexts(info);
    EXPECT_EQ(texts.bootLoader, Text("Q5817B01"));
    EXPECT_EQ(texts.hardware, Text("HW77"));
}

TEST(ReceiverTexts, ReceiverWithOneChunkHasNoHardwareText) {
    StbInfo info = ReceiverWith({{FACTORY_BOOT_ID, 0, 0, "Q5817B01"}, {SN_CHUNK_ID, 0, 0, "HW77"}});
    // The second chunk's data stays in the array and just the count drops, so code that read it
    // without looking at chunkCount would return "HW77" and fail here.
    info.chunkCount = 1;
    const VersionTexts texts = ReceiverVersionTexts(info);
    EXPECT_EQ(texts.bootLoader, Text("Q5817B01"));
    EXPECT_EQ(texts.hardware, HeaderText{});
}

TEST(ReceiverTexts, ReceiverWithoutChunksHasNeitherText) {
    StbInfo info = ReceiverWith({{FACTORY_BOOT_ID, 0, 0, "Q5817B01"}, {SN_CHUNK_ID, 0, 0, "HW77"}});
    info.chunkCount = 0;
    const VersionTexts texts = ReceiverVersionTexts(info);
    EXPECT_EQ(texts.bootLoader, HeaderText{});
    EXPECT_EQ(texts.hardware, HeaderText{});
}

class ImageAgainstReceiver : public ::testing::Test {
  protected:
    // EXPECT_TRUE is used because an ASSERT macro returns without a value and cannot stand in a
    // function that returns one. After a failed build the test still goes on.
    std::vector<std::uint8_t> Bytes(const ImageLayout& layout) {
        BuiltImage image;
        std::string error;
        EXPECT_TRUE(BuildImage(layout, image, error)) << error;
        return image.bytes;
    }

    // The defaults are the factory image's own texts, so a refusal can be traced to the one text a
    // test changes.
    StbInfo FactoryReceiver(const std::string& boot = FACTORY_BOOT_VERSION,
                            const std::string& hardware = FACTORY_SN_VERSION) {
        return ReceiverWith({{FACTORY_BOOT_ID, 0x10000, 0, boot}, {SN_CHUNK_ID, 0, 0, hardware}});
    }

    RecordingPrompt prompt;
};

TEST_F(ImageAgainstReceiver, FactoryImageSuitsItsReceiver) {
    EXPECT_TRUE(CheckImageAgainstReceiver(Bytes(FactoryImageLayout()), false, false,
                                          FactoryReceiver(), prompt));
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ImageAgainstReceiver, ImageHardwareTextComesFromTheSnChunk) {
    EXPECT_FALSE(CheckImageAgainstReceiver(Bytes(FactoryImageLayout()), false, false,
                                           FactoryReceiver(FACTORY_BOOT_VERSION, "HW9999"),
                                           prompt));
    EXPECT_EQ(prompt.OnlyMessage(), WRONG_HW);
}

TEST_F(ImageAgainstReceiver, ImageWithoutSnChunkDoesNotSuitAReceiverWithHardwareText) {
    ImageLayout layout = FactoryImageLayout();
    layout.chunks.erase(layout.chunks.begin() + 1);
    EXPECT_FALSE(CheckImageAgainstReceiver(Bytes(layout), false, false, FactoryReceiver(), prompt));
    EXPECT_EQ(prompt.OnlyMessage(), WRONG_HW);
}

TEST_F(ImageAgainstReceiver, ImageBootTextIsComparedAsStoredWithTheBytesBehindItsEnd) {
    ImageLayout layout = FactoryImageLayout();
    layout.chunks[0].version = "Q5817B01";
    BuiltImage image;
    std::string error;
    ASSERT_TRUE(BuildImage(layout, image, error)) << error;
    image.bytes[HEADER_VERSION_OFFSET + 10] = 'Z';  // behind the text's NUL, within 12 bytes
    // The receiver's text is zero padded by ReceiverVersionTexts, while the image's bytes are
    // taken as they stand. The first ten bytes are equal, then 'Z' meets zero, so the image counts
    // as higher and gets UPGRADE_BOOT.
    EXPECT_FALSE(
        CheckImageAgainstReceiver(image.bytes, false, false, FactoryReceiver("Q5817B01"), prompt));
    EXPECT_EQ(prompt.OnlyMessage(), UPGRADE_BOOT);
}

TEST_F(ImageAgainstReceiver, FourMibImageOnATwoMibReceiverIsRefusedBeforeItsTexts) {
    ImageLayout layout = FactoryImageLayout();
    layout.imageSize = IMAGE_SIZE_4M;
    layout.chunks[0].version = "Q5817B010202";  // too low as well: the size speaks first
    StbInfo receiver = FactoryReceiver();
    // Guards the setup: if the helper's flash size were 4 MiB, the size rule would pass and the
    // refusal would come from the boot text instead.
    ASSERT_EQ(receiver.flashSize, IMAGE_SIZE_2M);
    EXPECT_FALSE(CheckImageAgainstReceiver(Bytes(layout), false, false, receiver, prompt));
    EXPECT_EQ(prompt.OnlyMessage(), WRONG_FLASH);
}

// Its chunk goes into the receiver's own layout, so the file's length says nothing of the flash.
TEST_F(ImageAgainstReceiver, SingleChunkImageOnAReceiverOfTheOtherFlashSizeIsNotRefused) {
    const ImageLayout single = {
        IMAGE_SIZE_2M, {{0x08F71234, "single", "anything", PatternData(64, 3), true, {}, {}}}};
    // This receiver has no chunks and so no boot text, which CompareVersionTexts refuses with
    // ONLY_FOR, and its flash size is set to differ from the image's. Passing therefore shows that
    // a single-chunk image skips both rules.
    StbInfo receiver = ReceiverWith({});
    receiver.flashSize = IMAGE_SIZE_4M;
    EXPECT_TRUE(CheckImageAgainstReceiver(Bytes(single), true, false, receiver, prompt));
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ImageAgainstReceiver, SingleChunkImageIsNotCompared) {
    const ImageLayout single = {
        IMAGE_SIZE_2M, {{0x08F71234, "single", "anything", PatternData(64, 3), true, {}, {}}}};
    EXPECT_TRUE(CheckImageAgainstReceiver(Bytes(single), true, false, ReceiverWith({}), prompt));
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ImageAgainstReceiver, ImageTooShortForItsBootTextFailsWithoutAMessage) {
    // The second length holds eight bytes of the version field, short of the twelve that are
    // ordered. The single-chunk flag is true and the check still fails, so the length matters even
    // where the texts would not be compared.
    for (const std::size_t length : {std::size_t{0}, std::size_t{HEADER_VERSION_OFFSET + 8}}) {
        EXPECT_FALSE(CheckImageAgainstReceiver(std::vector<std::uint8_t>(length, 0x41), true, false,
                                               FactoryReceiver(), prompt));
    }
    EXPECT_TRUE(prompt.messages.empty());
}

}  // namespace
}  // namespace stb
