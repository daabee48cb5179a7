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
constexpr const char* TOO_LOW_TEXT =
    "The bootloader version of software is too low, please check it!";
constexpr const char* UPGRADE_BOOTLOADER_TEXT = "Please upgrade bootloader!";
constexpr const char* WRONG_HARDWARE_TEXT =
    "SW is not designed for this HW, please change back to offical SW!";

static_assert(BOOT_VERSION_ORDER_SIZE <= HEADER_TEXT_SIZE);

HeaderText ZeroPaddedText(const char (&field)[STB_TEXT_FIELD_SIZE]) {
    HeaderText text{};
    for (std::size_t i = 0; i < STB_TEXT_FIELD_SIZE && field[i] != '\0'; ++i) {
        text[i] = static_cast<std::uint8_t>(field[i]);
    }
    return text;
}

bool Refuse(UserPrompt& prompt, const char* text) {
    prompt.ShowMessage({MessageOwner::Application, text, "", MessageIcon::None});
    return false;
}

}  // namespace

bool ReadImageVersionTexts(const std::vector<std::uint8_t>& imageBytes, VersionTexts& image) {
    MemoryImage file(imageBytes);
    image = VersionTexts{};
    if (file.ReadAt(HEADER_VERSION_OFFSET, image.bootLoader.data(), HEADER_TEXT_SIZE) !=
        HEADER_TEXT_SIZE) {
        return false;
    }
    if (const std::optional<ChunkHeader> sn = FindSnHeader(file)) {
        image.hardware = sn->version;
    }
    return true;
}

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
    if (std::memcmp(receiver.bootLoader.data(), CHIP_MODEL_TEXT, CHIP_MODEL_SIZE) != 0) {
        return Refuse(prompt, ONLY_FOR_TEXT);
    }
    if (std::memcmp(image.bootLoader.data(), receiver.bootLoader.data(), BOOT_FAMILY_SIZE) != 0) {
        return Refuse(prompt, NOT_COMPATIBLE_TEXT);
    }
    // memcmp orders by unsigned bytes, the first differing byte deciding.
    const int order =
        std::memcmp(image.bootLoader.data(), receiver.bootLoader.data(), BOOT_VERSION_ORDER_SIZE);
    if (order < 0) {
        return Refuse(prompt, TOO_LOW_TEXT);
    }
    if (order > 0 && !writeBootLoader) {
        return Refuse(prompt, UPGRADE_BOOTLOADER_TEXT);
    }
    if (std::memcmp(image.hardware.data(), receiver.hardware.data(), HARDWARE_TEXT_SIZE) != 0) {
        return Refuse(prompt, WRONG_HARDWARE_TEXT);
    }
    return true;
}

bool CheckImageAgainstReceiver(const std::vector<std::uint8_t>& imageBytes, bool singleChunkImage,
                               bool writeBootLoader, const StbInfo& info, UserPrompt& prompt) {
    VersionTexts image;
    if (!ReadImageVersionTexts(imageBytes, image)) {
        return false;
    }
    if (singleChunkImage) {
        return true;
    }
    return CompareVersionTexts(image, ReceiverVersionTexts(info), writeBootLoader, prompt);
}

}  // namespace stb
