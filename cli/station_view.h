// How `stbflash station` shows its bays to a person: on a terminal one line per bay redrawn in
// place, with the notes of a Ctrl-C and of an image that changed below them; without one (or
// once the window is too low for every bay) a line for each change; and at the end each bay's
// counts and the totals.
// (--json is station_json.h.)
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "station/station.h"

namespace stb::cli {

enum class StationViewMode { Terminal, Lines };

class StationView final : public BayObserver {
  public:
    StationView(StationViewMode mode, const std::vector<BayPort>& ports);

    void BayEvent(const BayStatus& status, const JobEventRecord& record) override;
    // A note from any thread (a Ctrl-C's, the image's), each said once: on a terminal a line
    // below the bays that stays to the end, otherwise on stderr.
    void Note(const std::string& note);
    // Once every bay has ended: the last state of each bay and the totals.
    void Finish(const Station& station);

  private:
    void AddNote(const std::string& note);  // under mutex_
    std::string FormatLine(const BayStatus& status) const;
    // The bays, and the note below them, drawn over what was drawn before.
    void Redraw(bool force);
    void PrintEveryBay() const;  // one plain line per bay
    void PrintChange(const BayStatus& before, const BayStatus& status,
                     const JobEventRecord& record);

    std::mutex mutex_;  // the bays' events, the interrupt's thread and the end, one at a time
    StationViewMode mode_;
    std::vector<BayStatus> bays_;
    std::vector<std::string> notes_;
    std::size_t labelWidth_ = 0;
    std::size_t deviceWidth_ = 0;
    std::size_t drawnLines_ = 0;  // of the last redraw, which the next one goes back over
    std::uint32_t lastDrawMs_ = 0;
};

}  // namespace stb::cli
