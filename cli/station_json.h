// `stbflash station --json`: every bay's job events in the single-port commands' shape, each line
// tagged with the bay's label and device; between them the bay's own events (its state, each
// receiver's result, an absent or unusable device, its end); at the end one "bayResult" per bay and
// the command's "result".
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <vector>

#include "cli/json_events.h"
#include "station/station.h"

namespace stb::cli {

class StationJson final : public BayObserver {
  public:
    StationJson(std::ostream& out, const std::vector<BayPort>& ports, bool answerYes);

    // Lets the bay's jobs write their events and retries; before the station starts.
    void Attach(Bay& bay);

    void BayEvent(const BayStatus& status, const JobEventRecord& record) override;
    // Once every bay has ended: each bay's result and the command's.
    void Finish(const Station& station, int exitCode);

  private:
    JsonObject Tags(const BayStatus& status) const;

    JsonLineSink lines_;
    std::vector<std::unique_ptr<JsonJobEvents>> jobs_;
    std::vector<BayStatus> shown_;  // each bay as its last "bayState" line gave it
};

}  // namespace stb::cli
