// JSON of the records' lists and of whole records, with nlohmann::json; reading never throws
// out of here.
#include "records/record_json.h"

namespace stb::records {
namespace {

using nlohmann::json;

json ReportToJson(const std::optional<ReceiverReport>& report) {
    if (!report) {
        return nullptr;
    }
    return {{"flash_id", report->flashId},
            {"flash_size", report->flashSize},
            {"loader_version", report->loaderVersion},
            {"damaged", report->damaged},
            {"chunks", json::parse(ChunksToJson(report->chunks))}};
}

}  // namespace

std::string ChunksToJson(const std::vector<ReceiverChunkEntry>& chunks) {
    json list = json::array();
    for (const ReceiverChunkEntry& chunk : chunks) {
        list.push_back({{"id", chunk.id},
                        {"length", chunk.length},
                        {"name", chunk.name},
                        {"version", chunk.version}});
    }
    // Names come from the receiver and need not be UTF-8; replace what is not.
    return list.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool ChunksFromJson(const std::string& text, std::vector<ReceiverChunkEntry>& chunks) {
    const json list = json::parse(text, nullptr, false);
    if (!list.is_array()) {
        return false;
    }
    std::vector<ReceiverChunkEntry> read;
    for (const json& item : list) {
        if (!item.is_object() || !item.value("id", json()).is_number_unsigned() ||
            !item.value("length", json()).is_number_unsigned() ||
            !item.value("name", json()).is_string() || !item.value("version", json()).is_string()) {
            return false;
        }
        read.push_back({item["id"].get<std::uint32_t>(), item["length"].get<std::uint32_t>(),
                        item["name"].get<std::string>(), item["version"].get<std::string>()});
    }
    chunks = std::move(read);
    return true;
}

std::string StagesToJson(const std::vector<StageDuration>& stages) {
    json list = json::array();
    for (const StageDuration& stage : stages) {
        list.push_back({{"stage", stage.stage}, {"ms", stage.milliseconds}});
    }
    return list.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool StagesFromJson(const std::string& text, std::vector<StageDuration>& stages) {
    const json list = json::parse(text, nullptr, false);
    if (!list.is_array()) {
        return false;
    }
    std::vector<StageDuration> read;
    for (const json& item : list) {
        if (!item.is_object() || !item.value("stage", json()).is_string() ||
            !item.value("ms", json()).is_number_unsigned()) {
            return false;
        }
        read.push_back({item["stage"].get<std::string>(), item["ms"].get<std::uint64_t>()});
    }
    stages = std::move(read);
    return true;
}

nlohmann::json RecordToJson(const JobRecord& record) {
    return {{"uuid", record.uuid},
            {"host", record.host},
            {"program", record.program},
            {"program_version", record.programVersion},
            {"started_utc", record.startedUtc},
            {"ended_utc", record.endedUtc},
            {"port_device", record.portDevice},
            {"port_name", record.portName},
            {"bay", record.bay},
            {"kind", record.kind},
            {"upgrade_type", record.upgradeType},
            {"image_path", record.imagePath},
            {"image_size", record.imageSize},
            {"image_sha256", record.imageSha256},
            {"image_sn_text", record.imageSnText},
            {"receiver_sn_text", record.receiverSnText},
            {"before", ReportToJson(record.before)},
            {"after", ReportToJson(record.after)},
            {"verification", record.verification},
            {"verification_result", record.verificationResult},
            {"succeeded", record.succeeded},
            {"result_code", record.resultCode},
            {"result_text", record.resultText},
            {"result_reason", record.resultReason},
            {"bytes_sent", record.bytesSent},
            {"bytes_received", record.bytesReceived},
            {"block_misses", record.blockMisses},
            {"stages", json::parse(StagesToJson(record.stages))}};
}

}  // namespace stb::records
