// How `stbflash station` shows its bays: on a terminal one line per bay redrawn in place, without
// one a line for each change, or with --json one JSON line per event; and at the end each bay's
// counts and the totals.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "station/station.h"

namespace stb::cli {

enum class StationViewMode { Terminal, Lines, Json };

class StationView final : public BayObserver {
  public:
    StationView(StationViewMode mode, const std::vector<BayPort>& ports);

    void BayEvent(const BayStatus& status, const JobEventRecord& record) override;
    // Once every bay has ended: the last state of each bay and the totals (the bays' results
    // as the last JSON lines).
    void Finish(const Station& station);

  private:
    std::string FormatLine(const BayStatus& status) const;
    void Redraw(bool force);
    void PrintChange(const BayStatus& before, const BayStatus& status,
                     const JobEventRecord& record);

    StationViewMode mode_;
    std::vector<BayStatus> bays_;
    std::size_t labelWidth_ = 0;
    std::size_t deviceWidth_ = 0;
    bool drawn_ = false;
    std::uint32_t lastDrawMs_ = 0;
};

}  // namespace stb::cli
