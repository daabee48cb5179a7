// The image as a job uses it: the accepted file read once into memory (at most 4 MiB), checked
// there as a chosen file is checked, and compared with what was accepted. A job sends only these
// bytes, so the file may change on disk afterwards without effect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/user_prompt.h"
#include "image/chunk_table.h"
#include "image/image_acceptance.h"

namespace stb {

inline constexpr const char* IMAGE_CHANGED_TEXT =
    "The image file has changed since it was checked, please open it again!";
inline constexpr const char* NO_MEMORY_FOR_IMAGE_TEXT = "Can not read file, not enough memory!";
inline constexpr const char* READ_FILE_ERROR_TEXT = "Read file error!";

enum class ImageRecheck {
    Same,           // the bytes are the image accepted
    CannotOpen,     // the file cannot be opened
    ReadError,      // it gave fewer bytes than its length
    NoMemory,       // no memory for the job's copy
    WrongLength,    // not 2 MiB or 4 MiB (a file longer than 4 MiB is not read)
    IllegalFormat,  // its chain or a CRC is broken
    Changed,        // a legal image, but not the one accepted
};

// Reads setup's accepted file into bytes and checks them: the length rule, the chain and CRCs,
// the chunk table against table, and the content against the CRC taken at acceptance. bytes is
// empty unless the result is Same.
ImageRecheck LoadAcceptedImage(const ImageChoice& setup, const ChunkTable& table,
                               std::vector<std::uint8_t>& bytes);

// The same checks on bytes already in memory.
ImageRecheck RecheckImageBytes(const std::vector<std::uint8_t>& bytes, const ImageChoice& setup,
                               const ChunkTable& table);

// The message a refusal shows, owned by owner: the image check's for a fault of the image, the
// transfer's error boxes for a file that cannot be opened or read.
Message ImageRefusal(ImageRecheck recheck, MessageOwner owner);

}  // namespace stb
