// Accepting an image file for a job: the check of a chosen file (length, chain and CRCs), then
// the chunk table, the SN text and the Upgrade Type list it leaves in the image choice. How the
// file is chosen is the front end's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/user_prompt.h"
#include "image/chunk_table.h"
#include "image/image_chain.h"
#include "image/image_source.h"

namespace stb {

// What the check says of a file it refuses; a job that finds its image so says the same.
inline constexpr const char* CANNOT_OPEN_TEXT = "Can not open file!";
inline constexpr const char* WRONG_LENGTH_TEXT = "File is not 2M/4M file, please check it!";
inline constexpr const char* ILLEGAL_FORMAT_TEXT = "File format illegal, please check it!";

// The image file chosen for a job and the upgrade type chosen from it.
struct ImageChoice {
    std::string filePath;
    std::string acceptedPath;  // the path of the image last accepted, empty when none
    std::uint32_t imageFlashSize = 0;
    bool singleChunkImage = false;
    std::string snText;
    std::uint32_t contentCrc = 0;               // CRC-32 of the accepted file's bytes, all of them
    std::vector<UpgradeTypeItem> upgradeTypes;  // the list's items, in list order
    std::int32_t typeIndex = -1;                // the chosen list item, -1 for none
    std::int32_t selectedIndex = -1;            // the chosen item's table index (set by Next)
};

enum class ImageVerdict { Accepted, WrongLength, IllegalFormat };

struct ImageInspection {
    std::string openError;  // why the file could not be opened; then nothing else was seen
    std::uint64_t fileLength = 0;
    std::uint32_t imageFlashSize = 0;
    ImageVerdict verdict = ImageVerdict::IllegalFormat;
    ChainReport chain;  // empty when the length is already wrong
};

// Length rule first (its verdict wins), then the chain.
ImageInspection InspectImage(ImageSource& image);

// Why an inspected image was refused, in a person's terms (its length, or the chain's fault);
// empty for an accepted one.
std::string RejectionReason(const ImageInspection& inspection);

// Checks the file at path for an upgrade. On acceptance (true) fills the table, the fields and
// the list; the item chosen before stays chosen when the new list has one of the same text,
// else item 0 is chosen. On rejection (false) shows the refusal's message, with the reason as its
// details, and clears the path, the SN text, the list and chunkCount, so that nothing is left to
// go on with. inspection, when given, receives what the check saw.
// Clears the path, the SN text, the list and chunkCount: nothing is left to go on with.
void ForgetImage(ImageChoice& setup, ChunkTable& table);

bool AcceptImage(const std::string& path, ImageChoice& setup, ChunkTable& table, UserPrompt& prompt,
                 ImageInspection* inspection = nullptr);

}  // namespace stb
