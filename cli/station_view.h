// How `stbflash station` shows its bays to a person: on a terminal one line per bay redrawn in
// place, without one (or once the window is too low for every bay) a line for each change; and
// at the end each bay's counts and the totals.
// (--json is station_json.h.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "station/station.h"

namespace stb::cli {

enum class StationViewMode { Terminal, Lines };

class StationView final : public BayObserver {
  public:
    StationView(StationViewMode mode, const std::vector<BayPort>& ports);

    void BayEvent(const BayStatus& status, const JobEventRecord& record) override;
    // Once every bay has ended: the last state of each bay and the totals.
    void Finish(const Station& station);

  private:
    std::string FormatLine(const BayStatus& status) const;
    void Redraw(bool force);
    void PrintEveryBay() const;  // one plain line per bay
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
