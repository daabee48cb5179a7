// The Browse check and what it leaves in the setup page's fields.
#include "image/image_browse.h"

namespace stb {
namespace {

// Takes the file a user picked through to an accepted choice: it is opened, its length and chunk
// chain are inspected, the chunk table and serial text are read, and a CRC is taken over the whole
// file. The setup fields are filled only after all of that has passed. Every refusal shows a
// message, then empties both the setup fields and the table, so a failed attempt also drops an
// image accepted earlier.
void ForgetImage(SetupImage& setup, ChunkTable& table) {
    setup.filePath.clear();
    setup.acceptedPath.clear();
    setup.imageFlashSize = 0;
    setup.singleChunkImage = false;
    setup.snText.clear();
    setup.contentCrc = 0;
    setup.upgradeTypes.clear();
    setup.typeIndex = -1;
    table.chunkCount = 0;
}

bool Reject(const char* text, SetupImage& setup, ChunkTable& table, UserPrompt& prompt) {
    prompt.ShowMessage({MessageOwner::Page, text, "Error", MessageIcon::Stop});
    ForgetImage(setup, table);
    return false;
}

}  // namespace

ImageInspection InspectImage(ImageSource& image) {
    ImageInspection inspection;
    inspection.fileLength = image.Length();
    inspection.imageFlashSize = FlashSizeForLength(inspection.fileLength);
    // A file of 0x250000 bytes is taken for a 2 MiB image, differs from 0x200000 and stops here,
    // before a header is read.
    if (inspection.fileLength != inspection.imageFlashSize) {
        inspection.verdict = ImageVerdict::WrongLength;
        return inspection;
    }
    const std::uint32_t count = WalkImageChain(image, inspection.imageFlashSize, inspection.chain);
    inspection.verdict = count == 0 ? ImageVerdict::IllegalFormat : ImageVerdict::Accepted;
    return inspection;
}

bool BrowseImage(const std::string& path, SetupImage& setup, ChunkTable& table, UserPrompt& prompt,
                 ImageInspection* inspection) {
    ImageFile file;
    std::string openError;
    if (!file.Open(path, openError)) {
        // Replacing the whole report clears what a reused inspection held from an earlier file.
        if (inspection != nullptr) {
            *inspection = ImageInspection{};
            inspection->openError = openError;
        }
        prompt.ShowMessage(
            {MessageOwner::Page, CANNOT_OPEN_TEXT, "Warning", MessageIcon::Exclamation});
        ForgetImage(setup, table);
        return false;
    }
    ImageInspection seen = InspectImage(file);
    if (inspection != nullptr) {
        *inspection = seen;
    }
    if (seen.verdict == ImageVerdict::WrongLength) {
        return Reject(WRONG_LENGTH_TEXT, setup, table, prompt);
    }
    if (seen.verdict == ImageVerdict::IllegalFormat) {
        return Reject(ILLEGAL_FORMAT_TEXT, setup, table, prompt);
    }
    const auto count = static_cast<std::uint32_t>(seen.chain.chunks.size());
    bool singleChunkImage = false;
    // The file may have changed since its check; a table that cannot be read whole is refused.
    if (!ReadChunkTable(file, count, table, singleChunkImage)) {
        return Reject(ILLEGAL_FORMAT_TEXT, setup, table, prompt);
    }
    const std::optional<ChunkHeader> snHeader = FindSnHeader(file);
    std::uint32_t contentCrc = 0;
    // The sum also covers gaps and chunks without a CRC, which the chain walk does not verify;
    // RecheckImageBytes compares it later. The table is already filled here, so a failure must go
    // through Reject to reset its count.
    if (!CrcOfRange(file, 0, seen.fileLength, contentCrc)) {
        return Reject(ILLEGAL_FORMAT_TEXT, setup, table, prompt);
    }
    setup.filePath = path;
    setup.acceptedPath = path;
    setup.imageFlashSize = seen.imageFlashSize;
    setup.singleChunkImage = singleChunkImage;
    // An image without a serial header is still accepted, with an empty text.
    setup.snText = snHeader ? FieldText(snHeader->version) : std::string();
    setup.contentCrc = contentCrc;
    setup.upgradeTypes = BuildUpgradeTypeList(table, singleChunkImage);
    setup.typeIndex = 0;
    return true;
}

}  // namespace stb
