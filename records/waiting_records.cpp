// A waiting record is one JSON object: the records file it waits for and its fields in the
// order of the records' columns, so that it is read back exactly as it would have been stored.
#include "records/waiting_records.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "records/record_fields.h"

namespace stb::records {
namespace {

constexpr const char* FOLDER_NAME = "stbflash-waiting-records";
constexpr const char* SUFFIX = ".waiting.json";
// Far above any record, so that a stray large file is never read whole.
constexpr std::uintmax_t MAX_WAITING_SIZE = 4 * 1024 * 1024;

namespace fs = std::filesystem;

// The folder made for this user alone; one that others may enter is not used, as they could
// place records in it.
bool PrivateFolder(const fs::path& folder, std::string& why) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        why = "cannot make " + folder.string() + ": " + error.message();
        return false;
    }
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    const fs::file_status status = fs::symlink_status(folder, error);
    if (error || status.type() != fs::file_type::directory) {
        why = folder.string() + " is not a folder";
        return false;
    }
    if ((status.permissions() & others) != fs::perms::none) {
        fs::permissions(folder, others, fs::perm_options::remove, error);
        if (error || (fs::status(folder, error).permissions() & others) != fs::perms::none) {
            why = folder.string() + " is open to other users";
            return false;
        }
    }
    return true;
}

bool ReadWaiting(const fs::path& file, std::string& recordsPath, JobRecord& record) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file, error)) ||
        fs::file_size(file, error) > MAX_WAITING_SIZE || error) {
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    const nlohmann::json object = nlohmann::json::parse(in, nullptr, false);
    if (!object.is_object() || !object.contains("recordsFile") || !object.contains("fields") ||
        !object["recordsFile"].is_string() || !object["fields"].is_array()) {
        return false;
    }
    std::vector<FieldText> fields;
    for (const nlohmann::json& field : object["fields"]) {
        if (field.is_string()) {
            fields.push_back(field.get<std::string>());
        } else if (field.is_null()) {
            fields.push_back(std::nullopt);
        } else {
            return false;
        }
    }
    recordsPath = object["recordsFile"].get<std::string>();
    return RecordFromFields(fields, record);
}

}  // namespace

std::string WaitingRecordsFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    const fs::path base =
        runtime != nullptr && *runtime != '\0' ? fs::path(runtime) : fs::temp_directory_path(error);
    return (base / FOLDER_NAME).string();
}

bool KeepWaiting(const JobRecord& record, const std::string& recordsPath, std::string& where,
                 std::string& why) {
    const fs::path folder = WaitingRecordsFolder();
    if (!PrivateFolder(folder, why)) {
        return false;
    }
    nlohmann::json fields = nlohmann::json::array();
    for (const FieldText& field : RecordToFields(record)) {
        fields.push_back(field ? nlohmann::json(*field) : nlohmann::json());
    }
    const nlohmann::json object = {{"recordsFile", recordsPath}, {"fields", fields}};
    const fs::path file = folder / (record.uuid + SUFFIX);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        out.close();
        if (out) {
            where = file.string();
            return true;
        }
    }
    std::error_code error;
    fs::remove(file, error);
    why = "cannot write " + file.string();
    return false;
}

void AddWaitingRecords(RecordStore& store) {
    std::error_code error;
    const fs::path folder = WaitingRecordsFolder();
    std::string why;
    if (!fs::is_directory(fs::symlink_status(folder, error)) || !PrivateFolder(folder, why)) {
        return;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > std::string(SUFFIX).size() &&
            name.compare(name.size() - std::string(SUFFIX).size(), std::string::npos, SUFFIX) ==
                0) {
            files.push_back(entry.path());
        }
    }
    for (const fs::path& file : files) {
        std::string recordsPath;
        JobRecord record;
        if (!ReadWaiting(file, recordsPath, record) || recordsPath != store.path()) {
            continue;
        }
        // Newer than what the file holds under its UUID, if anything: the job as it went on.
        if (store.Replace(record).ok()) {
            fs::remove(file, error);
        }
    }
}

}  // namespace stb::records
