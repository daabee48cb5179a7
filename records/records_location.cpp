// The records file's place follows the XDG base directories: job records are state, kept
// between runs but no user document.
#include "records/records_location.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace stb::records {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string RecordsFilePath(const std::string& option) {
    if (!option.empty()) {
        return option;
    }
    const std::string chosen = Variable(RECORDS_FILE_VARIABLE);
    if (!chosen.empty()) {
        return chosen;
    }
    std::filesystem::path state = Variable("XDG_STATE_HOME");
    // A relative XDG path is to be ignored.
    if (state.empty() || state.is_relative()) {
        const std::string home = Variable("HOME");
        if (home.empty()) {
            return {};
        }
        state = std::filesystem::path(home) / ".local" / "state";
    }
    return (state / "stbflash" / "jobs.sqlite").string();
}

std::string SettingsPathFor(const std::string& recordsFile) {
    return (std::filesystem::path(recordsFile).parent_path() / SETTINGS_FILE_NAME).string();
}

RecordsStatus ServerUrlFor(const std::string& option, const std::string& recordsFile,
                           std::string& url) {
    url.clear();
    if (!option.empty()) {
        url = option;
        return RecordsStatus::Success();
    }
    const std::string settings = SettingsPathFor(recordsFile);
    std::error_code error;
    if (!std::filesystem::exists(settings, error)) {
        return RecordsStatus::Success();
    }
    std::ifstream file(settings);
    if (!file) {
        return RecordsStatus::Failure(RecordsCode::CannotOpen,
                                      "cannot read the settings file " + settings);
    }
    std::string line;
    while (std::getline(file, line)) {
        line = Trimmed(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto equals = line.find('=');
        if (equals != std::string::npos && Trimmed(line.substr(0, equals)) == SERVER_SETTING) {
            url = Trimmed(line.substr(equals + 1));
        }
    }
    return RecordsStatus::Success();
}

}  // namespace stb::records
