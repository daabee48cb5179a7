// Reading the accepted image once and holding it against what its acceptance saw.
#include "image/image_recheck.h"

#include <new>

#include "common/crc32.h"
#include "image/image_source.h"

namespace stb {
namespace {

// Loads the accepted image file into memory, repeats the checks made when it was chosen and
// compares the outcome with the stored choice and chunk table. LoadAcceptedImage does the file
// work and passes the bytes to RecheckImageBytes, which inspects them and reads a fresh table
// before comparing. The caller receives the bytes only when everything agrees. ImageRefusal turns
// the other results into a message.
bool SameEntry(const ChunkEntry& a, const ChunkEntry& b) {
    return a.id == b.id && a.length == b.length && a.nextOffset == b.nextOffset &&
           a.fileOffset == b.fileOffset && a.name == b.name;
}

bool SameTable(const ChunkTable& fresh, const ChunkTable& accepted) {
    // The capacity test keeps the loop inside both entry arrays, even if the two counts agree on a
    // value that is too large.
    if (fresh.chunkCount != accepted.chunkCount || fresh.chunkCount > CHUNK_TABLE_CAPACITY) {
        return false;
    }
    for (std::uint32_t i = 0; i < fresh.chunkCount; ++i) {
        if (!SameEntry(fresh.entries[i], accepted.entries[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

ImageRecheck RecheckImageBytes(const std::vector<std::uint8_t>& bytes, const ImageChoice& setup,
                               const ChunkTable& table) {
    MemoryImage image(bytes);
    const ImageInspection seen = InspectImage(image);
    if (seen.verdict == ImageVerdict::WrongLength) {
        return ImageRecheck::WrongLength;
    }
    if (seen.verdict == ImageVerdict::IllegalFormat) {
        return ImageRecheck::IllegalFormat;
    }
    // Read into a table of its own, so the accepted one stays unchanged for the comparison.
    ChunkTable fresh;
    bool singleChunkImage = false;
    if (!ReadChunkTable(image, static_cast<std::uint32_t>(seen.chain.chunks.size()), fresh,
                        singleChunkImage)) {
        return ImageRecheck::IllegalFormat;
    }
    // The inspection above lets only 2 MiB or 4 MiB through, so the size fits an int. One call
    // over all bytes gives the same sum as the pieces in CrcOfRange, as both start from
    // CRC32_START.
    const std::uint32_t contentCrc =
        Crc32Update(CRC32_START, bytes.data(), static_cast<int>(bytes.size()));
    // A changed byte in a chunk without a CRC, or in a gap, passes the chain and table checks;
    // only contentCrc shows it.
    if (seen.imageFlashSize != setup.imageFlashSize || singleChunkImage != setup.singleChunkImage ||
        !SameTable(fresh, table) || contentCrc != setup.contentCrc) {
        return ImageRecheck::Changed;
    }
    return ImageRecheck::Same;
}

ImageRecheck LoadAcceptedImage(const ImageChoice& setup, const ChunkTable& table,
                               std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    ImageFile file;
    // The path is empty after ForgetImage, so without an accepted image the result is CannotOpen.
    if (setup.acceptedPath.empty() || !file.Open(setup.acceptedPath)) {
        return ImageRecheck::CannotOpen;
    }
    // Longer than any image: refused by its length without reading it.
    if (file.Length() > IMAGE_SIZE_4M) {
        return ImageRecheck::WrongLength;
    }
    std::vector<std::uint8_t> read;
    try {
        read.resize(static_cast<std::size_t>(file.Length()));
    } catch (const std::bad_alloc&) {
        return ImageRecheck::NoMemory;
    }
    // Catches a file that became shorter after it was opened. An empty file passes here and is
    // refused by its length in the recheck.
    if (file.ReadAt(0, read.data(), read.size()) != read.size()) {
        return ImageRecheck::ReadError;
    }
    const ImageRecheck recheck = RecheckImageBytes(read, setup, table);
    if (recheck == ImageRecheck::Same) {
        bytes = std::move(read);
    }
    return recheck;
}

Message ImageRefusal(ImageRecheck recheck, MessageOwner owner) {
    switch (recheck) {
        // The job reads the file where the transfer would, and says what the transfer says.
        case ImageRecheck::CannotOpen:
            return {owner,   CANNOT_OPEN_TEXT,
                    "Error", MessageIcon::Stop,
                    {},      FailureCause::UnreadableImage};
        case ImageRecheck::ReadError:
            return {owner, READ_FILE_ERROR_TEXT,         "Error", MessageIcon::Stop,
                    {},    FailureCause::UnreadableImage};
        case ImageRecheck::WrongLength:
            return {owner, WRONG_LENGTH_TEXT,         "Error", MessageIcon::Stop,
                    {},    FailureCause::DamagedImage};
        case ImageRecheck::IllegalFormat:
            return {owner, ILLEGAL_FORMAT_TEXT,       "Error", MessageIcon::Stop,
                    {},    FailureCause::DamagedImage};
        // No memory for the job's copy and a changed file have no cause of their own.
        case ImageRecheck::NoMemory:
            return {owner, NO_MEMORY_FOR_IMAGE_TEXT, "Error", MessageIcon::None};
        case ImageRecheck::Changed:
        case ImageRecheck::Same:
            break;
    }
    return {owner, IMAGE_CHANGED_TEXT, "Error", MessageIcon::Stop};
}

}  // namespace stb
