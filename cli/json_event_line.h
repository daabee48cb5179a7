// The --json rendering of events: one JSON object per line, so that a factory's own software can
// follow a job or a whole station as it runs. Every line has "time" (UTC, ISO 8601 with
// milliseconds) and "event"; the others appear where they apply: "stage", "percent", "code",
// "ok", "text", and for a station's bay "bay", "device", "state", "done" and "failed".
#pragma once

#include <string>

#include "job/job_event_record.h"
#include "station/bay_status.h"

namespace stb::cli {

// bay is null for the single-port commands.
std::string JsonEventLine(const JobEventRecord& record, const BayStatus* bay);

}  // namespace stb::cli
