// The check of a chosen image file and what it leaves in the image choice.
#include "image/image_acceptance.h"

#include <algorithm>

namespace stb {

// Resets the table's count along with the choice, so the two never describe different images. The
// entries keep their old contents, but with chunkCount 0 none is in use.
void ForgetImage(ImageChoice& setup, ChunkTable& table) {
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

namespace {

bool Reject(const char* text, const std::string& reason, ImageChoice& setup, ChunkTable& table,
            UserPrompt& prompt) {
    prompt.ShowMessage({MessageOwner::Page, text, "Error", MessageIcon::Stop, reason});
    ForgetImage(setup, table);
    return false;
}

// No choice, or an index outside the list, gives an empty text, which ItemWithText answers with
// -1.
std::string ChosenTypeText(const ImageChoice& setup) {
    const std::int32_t index = setup.typeIndex;
    return index >= 0 && static_cast<std::size_t>(index) < setup.upgradeTypes.size()
               ? setup.upgradeTypes[static_cast<std::size_t>(index)].text
               : std::string();
}

std::int32_t ItemWithText(const std::vector<UpgradeTypeItem>& items, const std::string& text) {
    // The empty-text test in the condition keeps "nothing chosen" from matching an item whose name
    // is empty. Of several items with the same text the first wins.
    for (std::size_t i = 0; i < items.size() && !text.empty(); ++i) {
        if (items[i].text == text) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

}  // namespace

ImageInspection InspectImage(ImageSource& image) {
    ImageInspection inspection;
    inspection.fileLength = image.Length();
    inspection.imageFlashSize = FlashSizeForLength(inspection.fileLength);
    // The length must equal the flash size it maps to. On a mismatch the chain is not walked, so
    // its report stays empty.
    if (inspection.fileLength != inspection.imageFlashSize) {
        inspection.verdict = ImageVerdict::WrongLength;
        return inspection;
    }
    // A walk that counts no chunks is what marks a bad chain; the report filled on the way
    // supplies the reason later.
    const std::uint32_t count = WalkImageChain(image, inspection.imageFlashSize, inspection.chain);
    inspection.verdict = count == 0 ? ImageVerdict::IllegalFormat : ImageVerdict::Accepted;
    return inspection;
}

std::string RejectionReason(const ImageInspection& inspection) {
    if (inspection.verdict == ImageVerdict::WrongLength) {
        return "the file holds " + std::to_string(inspection.fileLength) +
               " bytes; an image holds " + std::to_string(IMAGE_SIZE_2M) + " or " +
               std::to_string(IMAGE_SIZE_4M);
    }
    if (inspection.verdict == ImageVerdict::IllegalFormat) {
        return ChainFaultText(inspection.chain);
    }
    return "";
}

bool AcceptImage(const std::string& path, ImageChoice& setup, ChunkTable& table, UserPrompt& prompt,
                 ImageInspection* inspection) {
    ImageFile file;
    std::string openError;
    if (!file.Open(path, openError)) {
        // The whole report is reset before the error is stored, so a reused one keeps nothing from
        // an earlier file.
        if (inspection != nullptr) {
            *inspection = ImageInspection{};
            inspection->openError = openError;
        }
        prompt.ShowMessage(
            {MessageOwner::Page, CANNOT_OPEN_TEXT, "Warning", MessageIcon::Exclamation, openError});
        ForgetImage(setup, table);
        return false;
    }
    ImageInspection seen = InspectImage(file);
    // Copied before the verdict is acted on, so the caller gets the report for refused files as
    // well.
    if (inspection != nullptr) {
        *inspection = seen;
    }
    if (seen.verdict == ImageVerdict::WrongLength) {
        return Reject(WRONG_LENGTH_TEXT, RejectionReason(seen), setup, table, prompt);
    }
    if (seen.verdict == ImageVerdict::IllegalFormat) {
        return Reject(ILLEGAL_FORMAT_TEXT, RejectionReason(seen), setup, table, prompt);
    }
    // The count from the walk is the number of headers ReadChunkTable must find again in its
    // second pass over the file.
    const auto count = static_cast<std::uint32_t>(seen.chain.chunks.size());
    bool singleChunkImage = false;
    // The file may have changed since its check; a table that cannot be read whole is refused.
    if (!ReadChunkTable(file, count, table, singleChunkImage)) {
        return Reject(ILLEGAL_FORMAT_TEXT, "the file changed while it was read", setup, table,
                      prompt);
    }
    // A missing SN header is no reason to refuse: snText is then left empty.
    const std::optional<ChunkHeader> snHeader = FindSnHeader(file);
    std::uint32_t contentCrc = 0;
    // This is the last step that can fail. The new values are stored in setup only below it, so a
    // refusal never leaves a half-filled choice.
    if (!CrcOfRange(file, 0, seen.fileLength, contentCrc)) {
        return Reject(ILLEGAL_FORMAT_TEXT, "the file cannot be read whole", setup, table, prompt);
    }
    // Taken before upgradeTypes is replaced, because typeIndex refers to the old list.
    const std::string chosenType = ChosenTypeText(setup);
    setup.filePath = path;
    setup.acceptedPath = path;
    setup.imageFlashSize = seen.imageFlashSize;
    setup.singleChunkImage = singleChunkImage;
    setup.snText = snHeader ? FieldText(snHeader->version) : std::string();
    setup.contentCrc = contentCrc;
    setup.upgradeTypes = BuildUpgradeTypeList(table, singleChunkImage);
    // If the chosen text was item 3 and is now item 2, the index becomes 2; if it is gone, -1 is
    // raised to 0.
    setup.typeIndex = std::max(0, ItemWithText(setup.upgradeTypes, chosenType));
    return true;
}

}  // namespace stb
