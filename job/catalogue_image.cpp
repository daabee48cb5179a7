// The catalogue's image for the receiver that has just reported.
#include "job/catalogue_image.h"

#include "common/sha256.h"
#include "image/image_catalogue.h"
#include "image/image_recheck.h"
#include "image/upgrade_selection.h"

namespace stb {
namespace {

std::int32_t ItemIndex(const ImageChoice& setup, const std::string& type) {
    for (std::size_t k = 0; k < setup.upgradeTypes.size(); ++k) {
        if (setup.upgradeTypes[k].text == type) {
            return static_cast<std::int32_t>(k);
        }
    }
    return -1;
}

Outcome Changed(const JobContext& job) {
    job.state.imageBytes.clear();
    job.events.ShowMessage(ImageRefusal(ImageRecheck::Changed, MessageOwner::Sheet));
    return Outcome::Refusal();
}

}  // namespace

Outcome TakeCatalogueImage(const JobContext& job) {
    JobState& state = job.state;
    const std::string& type = state.choices.catalogueType;
    const CatalogueChoice choice =
        ChooseCatalogueImage(*state.choices.catalogue, type, state.stbInfo);
    if (choice.image == nullptr) {
        job.events.ShowMessage(choice.refusal);
        return Outcome::Refusal();
    }
    ImageChoice& setup = state.choices.image;
    if (!AcceptImage(choice.image->path, setup, state.chunkTable, job.events)) {
        return Outcome::Refusal();
    }
    setup.typeIndex = ItemIndex(setup, type.empty() ? std::string(ALLCODE_NAME) : type);
    if (setup.typeIndex < 0) {
        return Changed(job);
    }
    if (!ChooseWhatToWrite(setup, state.chunkTable, state.writeBootLoader, job.events)) {
        return Outcome::Refusal();
    }
    if (const ImageRecheck recheck = LoadAcceptedImage(setup, state.chunkTable, state.imageBytes);
        recheck != ImageRecheck::Same) {
        job.events.ShowMessage(ImageRefusal(recheck, MessageOwner::Sheet));
        return Outcome::Refusal();
    }
    // The bytes that go out are the ones the catalogue checked, or none.
    const std::string sha256 = Sha256Hex(state.imageBytes.data(), state.imageBytes.size());
    if (sha256 != choice.image->sha256) {
        return Changed(job);
    }
    job.events.ImageChosen({setup.filePath, sha256, state.imageBytes.size(), setup.snText});
    return Outcome::Success();
}

}  // namespace stb
