// A record's lists as JSON text (the chunks of a receiver's report, the stages' durations), which
// both databases keep in one column each, and a whole record as one JSON object.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "records/job_record.h"

namespace stb::records {

std::string ChunksToJson(const std::vector<ReceiverChunkEntry>& chunks);
bool ChunksFromJson(const std::string& text, std::vector<ReceiverChunkEntry>& chunks);

std::string StagesToJson(const std::vector<StageDuration>& stages);
bool StagesFromJson(const std::string& text, std::vector<StageDuration>& stages);

// Every field under its column's name; the reports and stages as nested values.
nlohmann::json RecordToJson(const JobRecord& record);

}  // namespace stb::records
