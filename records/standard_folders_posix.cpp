// The XDG base directories: job records are state, kept between runs but no user document, and
// the settings stay beside them.
#include <cstdlib>
#include <filesystem>

#include "records/standard_folders.h"

namespace stb::records {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

StandardFolders StandardRecordsFolders() {
    std::filesystem::path state = Variable("XDG_STATE_HOME");
    // A relative XDG path is to be ignored.
    if (state.empty() || state.is_relative()) {
        const std::string home = Variable("HOME");
        if (home.empty()) {
            return {};
        }
        state = std::filesystem::path(home) / ".local" / "state";
    }
    const std::string folder = (state / "stbflash").string();
    return {folder, folder};
}

}  // namespace stb::records
