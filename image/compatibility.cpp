// The boot-loader and hardware text rules between an image and a receiver.
#include "image/compatibility.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "image/image_chain.h"
#include "image/image_source.h"

namespace stb {
namespace {

constexpr const char* ONLY_FOR_TEXT = "This tool only for 7726K STB!";
constexpr const char* NOT_COMPATIBLE_TEXT = "STB version is not compatible!";
// The refusal of a newer boot loader without "allcode + bootloader" chosen.
constexpr const char* UPGRADE_BOOTLOADER_TEXT = "Please upgrade bootloader!";
constexpr const char* TOO_LOW_TEXT =
    "The bootloader version of software is too low, please check it!";
constexpr const char* WRONG_HARDWARE_TEXT =
    "SW is not designed for this HW, please change back to offical SW!";
constexpr const char* WRONG_FLASH_SIZE_TEXT =
    "Flash size of the image does not match the STB, please check it!";
constexpr std::uint32_t BYTES_PER_KIB = 1024;

// The version comparison reads this many bytes straight from both fields, so they must not be
// shorter.
static_assert(BOOT_VERSION_ORDER_SIZE <= HEADER_TEXT_SIZE);

// Copies up to the first zero byte or the end of the field, so a text that fills its field needs
// no terminator. Whatever follows the terminator in the receiver's report is dropped, or it would
// take part in the byte comparisons.
HeaderText ZeroPaddedText(const char (&field)[STB_TEXT_FIELD_SIZE]) {
    HeaderText text{};
    for (std::size_t i = 0; i < STB_TEXT_FIELD_SIZE && field[i] != '\0'; ++i) {
        text[i] = static_cast<std::uint8_t>(field[i]);
    }
    return text;
}

// The result is false every time, so that a rule can show its message and fail in one return
// statement. The fixed text stays the same for each rule, while reason carries the values that
// differed.
bool Refuse(UserPrompt& prompt, const char* text, const std::string& reason,
            FailureCause cause = FailureCause::OtherReceiver) {
    prompt.ShowMessage({MessageOwner::Application, text, "", MessageIcon::None, reason, cause});
    return false;
}

std::string Quoted(const HeaderText& text) {
    // Appended, not "\"" + text: GCC 12 at -O3 takes that insert for an overlapping copy.
    std::string quoted(1, '"');
    quoted += FieldText(text);
    quoted += '"';
    return quoted;
}

// Builds the details for the rules that compare two texts, image first, so that both values can be
// read side by side.
std::string Versus(const char* what, const HeaderText& image, const HeaderText& receiver) {
    return std::string("the image's ") + what + " is " + Quoted(image) + ", the receiver's " +
           Quoted(receiver);
}

}  // namespace

// 0x200000 gives "2 MiB" and 0x180000 gives "1536 KiB". The KiB form rounds down.
std::string FlashSizeText(std::uint32_t bytes) {
    return bytes % (BYTES_PER_KIB * BYTES_PER_KIB) == 0
               ? std::to_string(bytes / (BYTES_PER_KIB * BYTES_PER_KIB)) + " MiB"
               : std::to_string(bytes / BYTES_PER_KIB) + " KiB";
}

// The old texts are cleared first, so nothing from an earlier image survives. The flash size comes
// from the file's length alone and is set even when the result is false.
bool ReadImageVersionTexts(ImageSource& file, VersionTexts& image, std::uint32_t& imageFlashSize) {
    image = VersionTexts{};
    imageFlashSize = FlashSizeForLength(file.Length());
    if (file.ReadAt(HEADER_VERSION_OFFSET, image.bootLoader.data(), HEADER_TEXT_SIZE) !=
        HEADER_TEXT_SIZE) {
        return false;
    }
    // An image without this header is still a success; its hardware text stays all zero and is
    // judged in CompareVersionTexts.
    if (const std::optional<ChunkHeader> sn = FindSnHeader(file)) {
        image.hardware = sn->version;
    }
    return true;
}

// A receiver that reports fewer than two chunks leaves the matching text zero. The count is capped
// before it decides which chunks are read.
VersionTexts ReceiverVersionTexts(const StbInfo& info) {
    VersionTexts receiver;
    const std::uint32_t count = std::min(info.chunkCount, STB_MAX_CHUNKS);
    if (count >= 1) {
        receiver.bootLoader = ZeroPaddedText(info.chunks[0].version);
    }
    if (count >= 2) {
        receiver.hardware = ZeroPaddedText(info.chunks[1].version);
    }
    return receiver;
}

bool CompareVersionTexts(const VersionTexts& image, const VersionTexts& receiver,
                         bool writeBootLoader, UserPrompt& prompt) {
    // The receiver is judged first and without the image. A receiver that reported no chunks has a
    // zero text and is refused here.
    if (std::memcmp(receiver.bootLoader.data(), CHIP_MODEL_TEXT, CHIP_MODEL_SIZE) != 0) {
        return Refuse(prompt, ONLY_FOR_TEXT,
                      "the receiver's boot loader is " + Quoted(receiver.bootLoader) +
                          "; this tool writes receivers whose boot loader begins with \"" +
                          CHIP_MODEL_TEXT + "\"");
    }
    // The family covers the chip model and one byte more, so this also refuses an image for
    // another model: "Q5817A" and "Q5817B" don't match.
    if (std::memcmp(image.bootLoader.data(), receiver.bootLoader.data(), BOOT_FAMILY_SIZE) != 0) {
        return Refuse(prompt, NOT_COMPATIBLE_TEXT,
                      Versus("boot loader", image.bootLoader, receiver.bootLoader));
    }
    // memcmp orders by unsigned bytes, the first differing byte deciding.
    const int order =
        std::memcmp(image.bootLoader.data(), receiver.bootLoader.data(), BOOT_VERSION_ORDER_SIZE);
    // An older boot loader is refused whatever writeBootLoader says. Image "Q5817A010200" against
    // receiver "Q5817A010300" first differs at '2' and '3', so the order is negative. Digits count
    // as characters, not as numbers, and bytes after the twelfth play no part.
    if (order < 0) {
        return Refuse(prompt, TOO_LOW_TEXT,
                      Versus("boot loader", image.bootLoader, receiver.bootLoader));
    }
    // Equal versions pass with either choice. This refusal has its own cause because the choice of
    // upgrade type decides it, while the others keep the default.
    if (order > 0 && !writeBootLoader) {
        return Refuse(prompt, UPGRADE_BOOTLOADER_TEXT,
                      Versus("boot loader", image.bootLoader, receiver.bootLoader) +
                          "; a newer boot loader is written only with \"allcode + bootloader\"",
                      FailureCause::OlderBootLoader);
    }
    // Two missing texts are both zero and so match; a text missing on one side only is refused
    // when the other has a nonzero byte in the compared range.
    if (std::memcmp(image.hardware.data(), receiver.hardware.data(), HARDWARE_TEXT_SIZE) != 0) {
        return Refuse(prompt, WRONG_HARDWARE_TEXT,
                      Versus("hardware text", image.hardware, receiver.hardware));
    }
    return true;
}

// The zero test comes first, so an unknown receiver size passes whatever the image's size is.
bool CompareFlashSizes(std::uint32_t imageFlashSize, std::uint32_t receiverFlashSize,
                       UserPrompt& prompt) {
    if (receiverFlashSize == 0 || receiverFlashSize == imageFlashSize) {
        return true;
    }
    return Refuse(prompt, WRONG_FLASH_SIZE_TEXT,
                  "the image is made for " + FlashSizeText(imageFlashSize) +
                      " of flash, the receiver has " + FlashSizeText(receiverFlashSize));
}

// At most one message is shown, since the first failing rule ends the check. The texts are read
// before the single-chunk case is decided, so even a single-chunk image fails when it is too short
// to hold the version field.
bool CheckImageAgainstReceiver(const std::vector<std::uint8_t>& imageBytes, bool singleChunkImage,
                               bool writeBootLoader, const StbInfo& info, UserPrompt& prompt) {
    VersionTexts image;
    std::uint32_t imageFlashSize = 0;
    MemoryImage file(imageBytes);
    if (!ReadImageVersionTexts(file, image, imageFlashSize)) {
        return false;
    }
    // A single-chunk image's chunk goes into the receiver's own layout: its file's length says
    // nothing of the receiver's flash, and no comparison is made.
    if (singleChunkImage) {
        return true;
    }
    if (!CompareFlashSizes(imageFlashSize, info.flashSize, prompt)) {
        return false;
    }
    return CompareVersionTexts(image, ReceiverVersionTexts(info), writeBootLoader, prompt);
}

}  // namespace stb
