// Builds one event's JSON line.
#include "cli/json_event_line.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace stb::cli {
namespace {

// Turns one event record, and the bay it came from if there is one, into a single JSON object as
// text, stamped with the current UTC time. Keys appear in the order they are assigned, since
// ordered_json keeps insertion order, and optional ones are left out rather than written as null.
// The text comes back without a newline.
std::string UtcNow() {
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    // Rounding down to the day leaves a remainder that is never negative, so it splits cleanly:
    // 1.5 s after midnight gives 00:00:01.500.
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{now - day};
    char text[32] = {};
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

// The events that tell how something ended carry "ok".
bool TellsAnEnd(std::string_view event) {
    return event == "job_ended" || event == "stage_failed" || event == "result" ||
           event == "bay_result";
}

}  // namespace

std::string JsonEventLine(const JobEventRecord& record, const BayStatus* bay) {
    nlohmann::ordered_json line;
    line["time"] = UtcNow();
    if (bay != nullptr) {
        line["bay"] = bay->label;
        line["device"] = bay->device;
    }
    line["event"] = std::string(record.event);
    if (record.stage) {
        line["stage"] = std::string(JobStageName(*record.stage));
    }
    if (record.percent) {
        line["percent"] = *record.percent;
    }
    if (record.code) {
        line["code"] = *record.code;
    }
    if (TellsAnEnd(record.event)) {
        line["ok"] = record.succeeded;
    }
    if (!record.text.empty()) {
        line["text"] = record.text;
    }
    if (bay != nullptr) {
        line["state"] = std::string(BayStateName(bay->state));
        line["done"] = bay->done;
        line["failed"] = bay->failed;
    }
    // The indent of -1 keeps the object on one line. Invalid UTF-8 is replaced, where the default
    // handler would throw.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace stb::cli
