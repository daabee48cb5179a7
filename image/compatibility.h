// Whether an image suits the receiver: its boot-loader and hardware texts against the
// receiver's. The comparison needs no line; the receiver query that precedes it is the upgrade
// job's collect-info stage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/user_prompt.h"
#include "image/image_format.h"
#include "image/image_source.h"
#include "protocol/stb_info.h"

namespace stb {

// The receiver's boot-loader version text must begin with this chip model.
inline constexpr const char* CHIP_MODEL_TEXT = "Q5817";
inline constexpr std::size_t CHIP_MODEL_SIZE = 5;
// The boot-loader texts agree on this many leading bytes, and are ordered by this many.
inline constexpr std::size_t BOOT_FAMILY_SIZE = 6;
inline constexpr std::size_t BOOT_VERSION_ORDER_SIZE = 12;

// A side's boot-loader and hardware texts as 16-byte fields. A text that side lacks is 16 zero
// bytes, so nothing unset is ever compared.
struct VersionTexts {
    HeaderText bootLoader{};
    HeaderText hardware{};
};

// The image's texts: the first header's version field and the SN header's, as stored, and the
// flash size its length is made for. False when the image is too short for the first header's.
bool ReadImageVersionTexts(ImageSource& imageSource, VersionTexts& image,
                           std::uint32_t& imageFlashSize);

// The receiver's texts: the versions of its chunks 0 and 1, zero bytes after each text.
VersionTexts ReceiverVersionTexts(const StbInfo& info);

// A flash size as a person reads it: "2 MiB", or KiB where it is no whole MiB.
std::string FlashSizeText(std::uint32_t bytes);

// An image is written only into the flash size it was made for; a receiver that reports no
// known size (0) is not refused. Shows the application's message and returns false on a
// mismatch.
bool CompareFlashSizes(std::uint32_t imageFlashSize, std::uint32_t receiverFlashSize,
                       UserPrompt& prompt);

// The comparison rules in order; shows the application's message of the first that fails, with
// the texts compared as its details, and returns false, else returns true.
bool CompareVersionTexts(const VersionTexts& image, const VersionTexts& receiver,
                         bool writeBootLoader, UserPrompt& prompt);

// Everything of the compatibility check after the receiver query: takes the image's flash size
// and texts from the job's copy of the image and compares them with info's, the size first. A
// single-chunk image's texts are not compared. False without a message when the bytes hold no
// boot-loader text.
bool CheckImageAgainstReceiver(const std::vector<std::uint8_t>& imageBytes, bool singleChunkImage,
                               bool writeBootLoader, const StbInfo& info, UserPrompt& prompt);

}  // namespace stb
