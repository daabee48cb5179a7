// A station's JSON lines.
#include "cli/station_json.h"

#include <string>

#include "protocol/result_messages.h"

namespace stb::cli {
namespace {

void AddCounts(JsonObject& object, const BayStatus& status) {
    object["state"] = std::string(BayStateName(status.state));
    object["done"] = status.done;
    object["failed"] = status.failed;
    object["cancelled"] = status.cancelled;
}

}  // namespace

StationJson::StationJson(std::ostream& out, const std::vector<BayPort>& ports, bool answerYes)
    : lines_(out) {
    for (std::size_t k = 0; k < ports.size(); ++k) {
        BayStatus status;
        status.index = k;
        status.label = ports[k].label;
        status.device = ports[k].device;
        jobs_.push_back(std::make_unique<JsonJobEvents>(lines_, answerYes, Tags(status)));
        shown_.push_back(status);
    }
}

JsonObject StationJson::Tags(const BayStatus& status) const {
    return JsonObject{{"bay", status.label}, {"device", status.device}};
}

void StationJson::Attach(Bay& bay) {
    const std::size_t index = bay.status().index;
    if (index >= jobs_.size()) {
        return;
    }
    // The listener and the log sink keep this reference, so the object must outlive the bay's
    // jobs; jobs_ holds pointers, so the writer itself never moves.
    JsonJobEvents& job = *jobs_[index];
    bay.AddListener(job);
    bay.SetLogSink([&job](int /*level*/, const std::string& text) { job.Diagnostic(text); });
}

void StationJson::BayEvent(const BayStatus& status, const JobEventRecord& record) {
    if (status.index >= shown_.size()) {
        return;
    }
    BayStatus& shown = shown_[status.index];
    JsonObject object;
    if (record.event == "result") {
        object["event"] = "receiverResult";
        object["ok"] = record.succeeded;
        if (record.code) {
            object["code"] = *record.code;
            object["codeText"] = ResultTextOrNumber(*record.code);
        }
        object["text"] = record.text;
        AddCounts(object, status);
    } else if (record.event == "device_absent") {
        object["event"] = "deviceAbsent";
        AddCounts(object, status);
    } else if (record.event == "device_unusable") {
        object["event"] = "deviceUnusable";
        object["reason"] = record.text;
        AddCounts(object, status);
    } else if (record.event == "image_lost") {
        object["event"] = "imageLost";
        object["reason"] = record.text;
        AddCounts(object, status);
    } else if (record.event == "bay_ended") {
        object["event"] = "bayEnded";
        AddCounts(object, status);
    } else if (status.state != shown.state) {
        object["event"] = "bayState";
        AddCounts(object, status);
    } else {
        return;
    }
    shown = status;
    lines_.Write(object, Tags(status));
}

void StationJson::Finish(const Station& station, int exitCode) {
    for (std::size_t k = 0; k < station.size(); ++k) {
        const BayStatus status = station.bay(k).status();
        JsonObject object{{"event", "bayResult"}, {"ok", status.failed == 0 && status.done > 0}};
        AddCounts(object, status);
        object["lastResult"] = status.lastResult;
        lines_.Write(object, Tags(status));
    }
    const StationTotals totals = station.totals();
    JsonObject result = ResultObject("station", exitCode, TotalsText(totals), "", "");
    result["done"] = totals.done;
    result["failed"] = totals.failed;
    result["cancelled"] = totals.cancelled;
    result["noReceiver"] = totals.noReceiver;
    result["couldNotRun"] = totals.couldNotRun;
    if (!totals.imageProblem.empty()) {
        result["imageProblem"] = totals.imageProblem;
    }
    lines_.Write(result);
}

}  // namespace stb::cli
