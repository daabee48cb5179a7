// The station window as its faces see it: the image and its Upgrade Type chosen once (with
// Browse's check), whether each burn is read back, the ports to use from the port list (the
// running simulators among them), and then a table of bays with their states, progress, counts
// and a start/stop button each, beside start and stop for all and the totals. The bays are the
// same core as `stbflash station`; their events reach the table through the face's Post. Every
// bay keeps a record of each job where the build keeps records, as the wizard does.
//
// A face creates one StationWindowLogic over itself, builds its controls, calls
// OnWindowCreated, and passes the person's actions to the calls below; all on the window
// thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "job/job_events.h"
#include "link/port_list.h"
#include "station/station.h"
#include "ui/station/station_face.h"

namespace stb {

class StationWindowLogic final : private BayObserver {
  public:
    // Calls nothing on face yet: the face may still be under construction.
    explicit StationWindowLogic(StationFace& face);
    // The bays stop (a burn carries on to its end) and are joined.
    ~StationWindowLogic() override;
    StationWindowLogic(const StationWindowLogic&) = delete;
    StationWindowLogic& operator=(const StationWindowLogic&) = delete;

    // The face's controls exist: the port list is filled and the totals shown.
    void OnWindowCreated();

    // Browse: the Open dialog, then OpenImage of the file chosen.
    void OnBrowse();
    // Browse's check of path; the Upgrade Type list is filled when it is accepted.
    bool OpenImage(const std::string& path);
    // Refresh: the port list again, each port unchecked.
    void RefreshPorts();
    // Checks the port of this device in the list; false when it is not listed.
    bool CheckPort(const std::string& device);
    // The block-list answer's and the read-back's boxes, as the person ticks them.
    void SetAnswerYes(bool yes);
    void SetReadBack(bool yes);

    // Start all: takes the image, its type and the checked ports as the station (once), then
    // starts every bay. False, with a box shown, when the choice is not complete or not
    // suitable.
    bool StartAll();
    // Stop all: stops every bay; once all have stopped the choices are free again for the next
    // Start all.
    void StopAll();
    // The bay's button: starts a bay that is not running, stops one that is.
    void ToggleBay(std::size_t index);
    // The person or the session asks the window to close. True when it may close now: no bay
    // was running, and OnClosing has run. Otherwise every bay is stopped (a burn carries on to
    // its end, with its check, reboot and record), the window says once, where a bay burns,
    // that it closes when the burn has ended, and face.CloseWindow follows once every bay has
    // stopped.
    bool RequestClose();
    // A signal or the end of the session asks the window to close: the first ask closes it as
    // the person would; while it waits for a burn, a later ask only says why on stderr.
    void OnSessionEnding();
    // The window closes: every bay stops and is joined before this returns.
    void OnClosing();

    // The station of the last Start all, null before it and after OnClosing.
    Station* station() const { return station_.get(); }

  private:
    void BayEvent(const BayStatus& status, const JobEventRecord& record) override;
    void ShowBay(const BayStatus& status, bool running);
    void ShowTotals();
    // Start all while it has something to start: no station yet, or a bay of it not running.
    void ShowStartAll();
    // A bay found the image changed or gone (found: what its job was told): said once in a box
    // beside the window.
    void ShowImageLost(const std::string& found);
    bool MakeStation();
    void LockChoices(bool locked);
    void UnlockOnceAllStopped();
    void StopBay(std::size_t index);
    bool AnyBayRunning() const;
    // Whether a bay is in a burn or the checks that follow it: a close then waits for it.
    bool BurnUnderWay() const;
    // A bay's job record could not be kept (a bay's thread): told on stderr and, once posted to
    // the window's thread, shown.
    void ReportRecordNote(const std::string& note);
    // The first note in a box beside the window, every note in the notes below the table.
    void ShowRecordNote(const std::string& note);

    StationFace& face_;
    BayJob job_;
    std::vector<PortInfo> ports_;  // as the port list shows them, item by item
    // The window's thread alone: whether the choices hold for the station, whether Stop all
    // waits for the bays to stop, each bay's running as its events last said and whether its
    // button says it is stopping, and how many records could not be kept.
    bool choicesLocked_ = false;
    bool stoppingAll_ = false;
    bool closeAsked_ = false;  // the window closes once every bay has stopped
    std::vector<bool> bayRunning_;
    std::vector<bool> bayStopping_;
    unsigned recordsNotKept_ = 0;
    // One per bay of the station where records are kept, heard on the bay's thread; before
    // station_, so that they outlive it.
    std::vector<std::unique_ptr<JobEvents>> records_;
    std::unique_ptr<Station> station_;
};

}  // namespace stb
