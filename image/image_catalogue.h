// A catalogue: a folder of images, each checked as a chosen file is and kept only by what decides
// which receivers it is for (its boot-loader and hardware texts, its flash size, its Upgrade
// Types), its path and its digest; the problems found in the folder; and the one image of it for
// a receiver's report. No image's bytes are kept: the job reads the chosen one again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/user_prompt.h"
#include "image/chunk_table.h"
#include "image/compatibility.h"
#include "protocol/stb_info.h"

namespace stb {

// The images of a catalogue are the folder's files with this ending, in any letter case.
inline constexpr const char* CATALOGUE_IMAGE_ENDING = ".abs";
// A folder with more images than this is refused: each is read whole at start, and a bench
// catalogue holds a few dozen.
inline constexpr std::size_t MAX_CATALOGUE_IMAGES = 256;

inline constexpr const char* NO_CATALOGUE_IMAGE_TEXT =
    "No image in the catalogue is for this receiver!";
inline constexpr const char* TWO_CATALOGUE_IMAGES_TEXT =
    "Two images in the catalogue are for this receiver!";

// One image of the catalogue, without its bytes.
struct CatalogueImage {
    std::string path;
    std::string sha256;
    std::uint32_t flashSize = 0;
    VersionTexts texts;
    std::string snText;
    std::vector<UpgradeTypeItem> upgradeTypes;

    bool Offers(const std::string& upgradeType) const;
};

enum class CatalogueProblemKind {
    FolderUnreadable,  // the folder cannot be listed
    TooManyImages,     // more than MAX_CATALOGUE_IMAGES
    Damaged,           // not a whole image (or cannot be read): named and left out
    ForNoReceiver,     // a whole image no receiver can take from a catalogue: left out
    SameReceivers,     // two images a receiver could take both of: both named
};

struct CatalogueProblem {
    CatalogueProblemKind kind = CatalogueProblemKind::Damaged;
    std::vector<std::string> paths;  // the images it names
    std::string text;                // what is wrong, one sentence
};

struct ImageCatalogue {
    std::string folder;
    std::vector<CatalogueImage> images;  // in the order of their file names
    std::vector<CatalogueProblem> problems;
};

// Reads and checks every image of folder. Its problems are the folder's, the damaged images'
// and those left out, then every pair of images for the same receivers with upgradeType
// ("allcode" when empty).
ImageCatalogue ReadImageCatalogue(const std::string& folder, const std::string& upgradeType);

// The pairs of images a receiver could take both of with upgradeType: the same flash size and
// hardware text, and with "allcode + bootloader" the same boot-loader family (a receiver with
// an older boot loader than both takes either), else the same boot-loader version.
std::vector<CatalogueProblem> CatalogueConflicts(const std::vector<CatalogueImage>& images,
                                                 const std::string& upgradeType);

// Whether upgradeType writes the boot loader too.
bool WritesBootLoader(const std::string& upgradeType);

// The receivers an image is for with upgradeType, in a person's words: hardware, boot loader,
// flash size.
std::string ReceiversText(const CatalogueImage& image, const std::string& upgradeType);

// What a receiver is, as its report says: hardware, boot loader, flash size.
std::string ReceiverText(const StbInfo& report);

// The choice for one receiver: the image, or why there is none.
struct CatalogueChoice {
    const CatalogueImage* image = nullptr;
    Message refusal;  // when image is null
};

// The one image offering upgradeType whose compatibility checks pass against report, as the
// upgrade job makes them; a refusal that says what the receiver is and what to do when no image
// (or, for a receiver that names no flash size, more than one) passes them.
CatalogueChoice ChooseCatalogueImage(const ImageCatalogue& catalogue,
                                     const std::string& upgradeType, const StbInfo& report);

}  // namespace stb
