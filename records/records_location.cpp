// The records file's place when none is chosen is the system's own folder for it
// (standard_folders.h); its settings are in the system's folder for them, and those of a chosen
// records file beside it.
#include "records/records_location.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/file_access.h"
#include "common/nearest_name.h"
#include "common/printable_text.h"
#include "common/utf8_path.h"
#include "records/standard_folders.h"

namespace stb::records {
namespace {

// A settings file is a few lines; anything larger is not one.
constexpr std::uint64_t MAX_SETTINGS_SIZE = 64 * 1024;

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

std::string UnknownSettingNote(const std::string& settings, const std::string& key) {
    const std::vector<std::string> known{SERVER_SETTING};
    const std::string nearest = NearestName(key, known);
    return "settings file " + settings + ": \"" + PrintableText(key) + "\" is not a setting" +
           (nearest.empty() ? "; the only setting is " + known.front()
                            : "; did you mean \"" + nearest + "\"?");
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
    const std::string folder = StandardRecordsFolders().records;
    return folder.empty() ? folder : Utf8FromPath(PathFromUtf8(folder) / RECORDS_FILE_NAME);
}

std::string SettingsPathFor(const std::string& recordsFile) {
    const StandardFolders standard = StandardRecordsFolders();
    const bool standardFile =
        !standard.records.empty() &&
        PathFromUtf8(recordsFile) == PathFromUtf8(standard.records) / RECORDS_FILE_NAME;
    const std::filesystem::path folder =
        standardFile ? PathFromUtf8(standard.settings) : PathFromUtf8(recordsFile).parent_path();
    return Utf8FromPath(folder / SETTINGS_FILE_NAME);
}

RecordsStatus ServerUrlFor(const std::string& option, const std::string& recordsFile,
                           std::string& url, std::vector<std::string>& notes) {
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
    // Opened as an image is: a FIFO or a device in its place must not hold up the job's end.
    std::uint64_t length = 0;
    std::string why;
    std::FILE* file = OpenRegularFile(settings, length, why);
    if (file == nullptr) {
        return RecordsStatus::Failure(RecordsCode::CannotOpen,
                                      "cannot read the settings file: " + why);
    }
    std::string text(static_cast<std::size_t>(std::min(length, MAX_SETTINGS_SIZE)), '\0');
    const std::size_t read = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);  // read-only: nothing is lost when closing fails
    if (length > MAX_SETTINGS_SIZE || read != text.size()) {
        return RecordsStatus::Failure(RecordsCode::CannotOpen,
                                      "cannot read the settings file " + settings +
                                          (length > MAX_SETTINGS_SIZE ? ": it is too large" : ""));
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = Trimmed(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto equals = line.find('=');
        const std::string key = Trimmed(line.substr(0, equals));
        if (equals == std::string::npos) {
            // The line may hold a URL with its password: it is not repeated.
            notes.push_back("settings file " + settings +
                            ": a line without \"=\" sets nothing; write KEY = VALUE");
        } else if (key == SERVER_SETTING) {
            url = Trimmed(line.substr(equals + 1));
        } else {
            notes.push_back(UnknownSettingNote(settings, key));
        }
    }
    return RecordsStatus::Success();
}

}  // namespace stb::records
