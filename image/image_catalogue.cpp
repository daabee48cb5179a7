// Reading a folder of images into a catalogue, its problems, and the choice for a receiver.
#include "image/image_catalogue.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>

#include "common/crc32.h"
#include "common/sha256.h"
#include "common/utf8_path.h"
#include "image/image_acceptance.h"
#include "image/image_recheck.h"
#include "image/image_source.h"

namespace stb {
namespace {

// The choice makes the job's own checks, whose messages nobody is to see here.
class UnseenPrompt : public UserPrompt {
  public:
    void ShowMessage(const Message&) override {}
    bool AskYesNo(const std::string&) override { return false; }
};

bool HasImageEnding(const std::filesystem::path& path) {
    std::string ending = Utf8FromPath(path.extension());
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ending == CATALOGUE_IMAGE_ENDING;
}

// The folder's image files by name; false with why when it cannot be listed.
bool ListImageFiles(const std::string& folder, std::vector<std::string>& paths, std::string& why) {
    std::error_code error;
    std::filesystem::directory_iterator entries(PathFromUtf8(folder), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (HasImageEnding(entries->path())) {
            paths.push_back(Utf8FromPath(entries->path()));
        }
    }
    if (error) {
        why = error.message();
        return false;
    }
    std::sort(paths.begin(), paths.end());
    return true;
}

// The leading bytes of a text field up to its NUL, as the checks compare them.
std::string LeadingText(const HeaderText& text, std::size_t size) {
    const auto end = std::find(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size), 0);
    return std::string(text.begin(), end);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The bytes a check compares, quoted, and "..." where the text goes on beyond them.
std::string ComparedText(const HeaderText& text, std::size_t size) {
    const bool longer = FieldText(text).size() > size;
    return Quoted(LeadingText(text, size)) + (longer ? "..." : "");
}

struct ReadOutcome {
    bool whole = false;
    CatalogueProblemKind problem = CatalogueProblemKind::Damaged;
    std::string why;
};

ReadOutcome Damaged(std::string why) {
    return {false, CatalogueProblemKind::Damaged, std::move(why)};
}

// Reads one file into buffer (at most 4 MiB: the length rule comes first) and checks it there as
// a chosen file is checked; image receives what the choice needs.
ReadOutcome ReadOneImage(const std::string& path, std::vector<std::uint8_t>& buffer,
                         CatalogueImage& image) {
    ImageFile file;
    std::string why;
    if (!file.Open(path, why)) {
        return Damaged(std::string(CANNOT_OPEN_TEXT) + " " + why);
    }
    if (file.Length() != FlashSizeForLength(file.Length())) {
        ImageInspection byLength;
        byLength.verdict = ImageVerdict::WrongLength;
        byLength.fileLength = file.Length();
        return Damaged(std::string(WRONG_LENGTH_TEXT) + " " + RejectionReason(byLength));
    }
    buffer.resize(static_cast<std::size_t>(file.Length()));
    if (file.ReadAt(0, buffer.data(), buffer.size()) != buffer.size()) {
        return Damaged(std::string(READ_FILE_ERROR_TEXT) + " the file cannot be read whole");
    }
    MemoryImage bytes(buffer);
    const ImageInspection seen = InspectImage(bytes);
    if (seen.verdict != ImageVerdict::Accepted) {
        return Damaged(std::string(ILLEGAL_FORMAT_TEXT) + " " + RejectionReason(seen));
    }
    ChunkTable table;
    bool singleChunkImage = false;
    if (!ReadChunkTable(bytes, static_cast<std::uint32_t>(seen.chain.chunks.size()), table,
                        singleChunkImage) ||
        !ReadImageVersionTexts(bytes, image.texts, image.flashSize)) {
        return Damaged(ILLEGAL_FORMAT_TEXT);
    }
    // Such an image is written into any receiver's layout unchecked: nothing in it says which
    // receivers it is for.
    if (singleChunkImage) {
        return {false, CatalogueProblemKind::ForNoReceiver,
                "a single-chunk image is for no receiver in particular; a catalogue holds whole "
                "images"};
    }
    if (std::memcmp(image.texts.bootLoader.data(), CHIP_MODEL_TEXT, CHIP_MODEL_SIZE) != 0) {
        return {false, CatalogueProblemKind::ForNoReceiver,
                "its boot loader is " +
                    Quoted(LeadingText(image.texts.bootLoader, HEADER_TEXT_SIZE)) +
                    "; this tool writes receivers whose boot loader begins with \"" +
                    CHIP_MODEL_TEXT + "\""};
    }
    const std::optional<ChunkHeader> sn = FindSnHeader(bytes);
    image.path = path;
    image.snText = sn ? FieldText(sn->version) : std::string();
    image.upgradeTypes = BuildUpgradeTypeList(table, false);
    image.sha256 = Sha256Hex(buffer.data(), buffer.size());
    return {true, CatalogueProblemKind::Damaged, ""};
}

bool SameBytes(const HeaderText& a, const HeaderText& b, std::size_t size) {
    return std::memcmp(a.data(), b.data(), size) == 0;
}

// Whether one receiver could take both images with the same upgrade type.
bool ForSameReceivers(const CatalogueImage& a, const CatalogueImage& b, bool writeBootLoader) {
    return a.flashSize == b.flashSize &&
           SameBytes(a.texts.hardware, b.texts.hardware, HARDWARE_TEXT_SIZE) &&
           SameBytes(a.texts.bootLoader, b.texts.bootLoader,
                     writeBootLoader ? BOOT_FAMILY_SIZE : BOOT_VERSION_ORDER_SIZE);
}

std::string TypeOrDefault(const std::string& upgradeType) {
    return upgradeType.empty() ? std::string(ALLCODE_NAME) : upgradeType;
}

std::string WithType(const std::string& upgradeType) {
    const std::string type = TypeOrDefault(upgradeType);
    return type == ALLCODE_NAME ? "" : " with the Upgrade Type " + Quoted(type);
}

std::vector<std::string> Paths(const std::vector<const CatalogueImage*>& images) {
    std::vector<std::string> paths;
    for (const CatalogueImage* image : images) {
        paths.push_back(image->path);
    }
    return paths;
}

std::string Listed(const std::vector<std::string>& paths) {
    std::string text;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + paths[i];
    }
    return text;
}

}  // namespace

bool CatalogueImage::Offers(const std::string& upgradeType) const {
    const std::string type = TypeOrDefault(upgradeType);
    return std::any_of(upgradeTypes.begin(), upgradeTypes.end(),
                       [&type](const UpgradeTypeItem& item) { return item.text == type; });
}

bool WritesBootLoader(const std::string& upgradeType) {
    return upgradeType == ALLCODE_BOOTLOADER_NAME;
}

std::string ReceiversText(const CatalogueImage& image, const std::string& upgradeType) {
    const std::string bootLoader =
        WritesBootLoader(upgradeType)
            ? ComparedText(image.texts.bootLoader, BOOT_VERSION_ORDER_SIZE) + " or an older " +
                  ComparedText(image.texts.bootLoader, BOOT_FAMILY_SIZE) + " one"
            : ComparedText(image.texts.bootLoader, BOOT_VERSION_ORDER_SIZE);
    return "hardware " + ComparedText(image.texts.hardware, HARDWARE_TEXT_SIZE) + ", boot loader " +
           bootLoader + ", " + FlashSizeText(image.flashSize) + " flash";
}

std::string ReceiverText(const StbInfo& report) {
    const VersionTexts texts = ReceiverVersionTexts(report);
    return "hardware " + Quoted(FieldText(texts.hardware)) + ", boot loader " +
           Quoted(FieldText(texts.bootLoader)) + ", " +
           (report.flashSize == 0 ? std::string("no flash size reported")
                                  : FlashSizeText(report.flashSize) + " flash");
}

std::vector<CatalogueProblem> CatalogueConflicts(const std::vector<CatalogueImage>& images,
                                                 const std::string& upgradeType) {
    const bool writeBootLoader = WritesBootLoader(upgradeType);
    std::vector<CatalogueProblem> conflicts;
    for (std::size_t i = 0; i < images.size(); ++i) {
        for (std::size_t j = i + 1; j < images.size(); ++j) {
            const CatalogueImage& a = images[i];
            const CatalogueImage& b = images[j];
            if (!a.Offers(upgradeType) || !b.Offers(upgradeType) ||
                !ForSameReceivers(a, b, writeBootLoader)) {
                continue;
            }
            conflicts.push_back({CatalogueProblemKind::SameReceivers,
                                 {a.path, b.path},
                                 a.path + " and " + b.path + " are both for receivers with " +
                                     ReceiversText(a, upgradeType) + WithType(upgradeType) +
                                     "; keep one of them in the folder"});
        }
    }
    return conflicts;
}

ImageCatalogue ReadImageCatalogue(const std::string& folder, const std::string& upgradeType) {
    ImageCatalogue catalogue;
    catalogue.folder = folder;
    std::vector<std::string> paths;
    std::string why;
    if (!ListImageFiles(folder, paths, why)) {
        catalogue.problems.push_back({CatalogueProblemKind::FolderUnreadable,
                                      {},
                                      "the folder " + folder + " cannot be read: " + why});
        return catalogue;
    }
    if (paths.size() > MAX_CATALOGUE_IMAGES) {
        catalogue.problems.push_back(
            {CatalogueProblemKind::TooManyImages,
             {},
             "the folder " + folder + " holds " + std::to_string(paths.size()) +
                 " images; a catalogue holds at most " + std::to_string(MAX_CATALOGUE_IMAGES)});
        return catalogue;
    }
    BuildCrc32Table();
    std::vector<std::uint8_t> buffer;
    try {
        buffer.reserve(IMAGE_SIZE_4M);
    } catch (const std::bad_alloc&) {
        catalogue.problems.push_back(
            {CatalogueProblemKind::FolderUnreadable, {}, NO_MEMORY_FOR_IMAGE_TEXT});
        return catalogue;
    }
    for (const std::string& path : paths) {
        CatalogueImage image;
        const ReadOutcome read = ReadOneImage(path, buffer, image);
        if (read.whole) {
            catalogue.images.push_back(std::move(image));
        } else {
            catalogue.problems.push_back(
                {read.problem, {path}, path + " is left out: " + read.why});
        }
    }
    const std::vector<CatalogueProblem> conflicts =
        CatalogueConflicts(catalogue.images, upgradeType);
    catalogue.problems.insert(catalogue.problems.end(), conflicts.begin(), conflicts.end());
    return catalogue;
}

CatalogueChoice ChooseCatalogueImage(const ImageCatalogue& catalogue,
                                     const std::string& upgradeType, const StbInfo& report) {
    const bool writeBootLoader = WritesBootLoader(upgradeType);
    UnseenPrompt unseen;
    std::vector<const CatalogueImage*> passing;
    for (const CatalogueImage& image : catalogue.images) {
        if (image.Offers(upgradeType) &&
            CompareFlashSizes(image.flashSize, report.flashSize, unseen) &&
            CompareVersionTexts(image.texts, ReceiverVersionTexts(report), writeBootLoader,
                                unseen)) {
            passing.push_back(&image);
        }
    }
    if (passing.size() == 1) {
        return {passing.front(), {}};
    }
    const std::string receiver = ReceiverText(report);
    if (passing.empty()) {
        return {nullptr,
                {MessageOwner::Application, NO_CATALOGUE_IMAGE_TEXT, "", MessageIcon::None,
                 "no image in the catalogue" + WithType(upgradeType) +
                     " is for this receiver: " + receiver + "; put the image made for it into " +
                     catalogue.folder + ", or upgrade it with that image"}};
    }
    // Only a report without a flash size lets images of two sizes pass; the catalogue's own
    // check at start leaves no other pair.
    return {nullptr,
            {MessageOwner::Application, TWO_CATALOGUE_IMAGES_TEXT, "", MessageIcon::None,
             Listed(Paths(passing)) + " are all for this receiver: " + receiver +
                 "; upgrade it with the one made for it"}};
}

}  // namespace stb
