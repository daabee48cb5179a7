// The station window: the image and its Upgrade Type chosen once (with Browse's check), whether
// each burn is read back, the ports to use from the port list (the running simulators among
// them), and then a table of bays with their states, progress bars, counts and a start/stop
// button each, beside start and stop for all and the totals. The bays are the same core as
// `stbflash station`; their events reach the table through the user-interface thread's queue.
// Every bay keeps a record of each job, as the wizard and `stbflash station` do.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "link/port_list.h"
#include "records/records_listener.h"
#include "station/station.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace stb {

class StationWindow final : public QWidget, private BayObserver {
  public:
    enum Column { LABEL, DEVICE, STATE, PROGRESS, DONE, FAILED, RESULT, BUTTON, COLUMN_COUNT };

    explicit StationWindow(QWidget* parent = nullptr);
    ~StationWindow() override;

    // Browse's check of path; the Upgrade Type list is filled when it is accepted.
    bool OpenImage(const std::string& path);
    // The port list again, each port unchecked.
    void RefreshPorts();
    // Checks the port of this device in the list; false when it is not listed.
    bool CheckPort(const std::string& device);

    // Takes the image, its type and the checked ports as the station (once), then starts every
    // bay. False, with a message shown, when the choice is not complete or not suitable.
    bool StartAll();
    // Stops every bay; once all have stopped the choices are free again for the next Start all.
    void StopAll();
    // The bay's button: starts a bay that is not running, stops one that is.
    void ToggleBay(std::size_t index);

    QTableWidget* table() const { return table_; }
    QLabel* totals() const { return totals_; }
    // What became of the job records that could not be kept; hidden while every one was.
    QLabel* recordNotes() const { return recordNotes_; }
    QPushButton* startAllButton() const { return startAll_; }
    QPushButton* stopAllButton() const { return stopAll_; }
    QCheckBox* readBackBox() const { return readBack_; }
    QPushButton* bayButton(std::size_t index) const;
    Station* station() const { return station_.get(); }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BayEvent(const BayStatus& status, const JobEventRecord& record) override;
    void ShowBay(const BayStatus& status, bool running);
    void ShowTotals();
    bool MakeStation();
    void LockChoices(bool locked);
    void UnlockOnceAllStopped();
    void StopBay(std::size_t index);
    void BrowseForImage();
    // A bay's job record could not be kept (a bay's thread): told on stderr and, once queued to
    // the window's thread, shown.
    void ReportRecordNote(const std::string& note);
    // The first note in a box beside the window, every note in the status text below the table.
    void ShowRecordNote(const QString& note);

    QLineEdit* imagePath_ = nullptr;
    QLabel* snText_ = nullptr;
    QComboBox* typeList_ = nullptr;
    QCheckBox* answerYes_ = nullptr;
    QCheckBox* readBack_ = nullptr;
    QListWidget* portList_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* startAll_ = nullptr;
    QPushButton* stopAll_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* totals_ = nullptr;
    QLabel* recordNotes_ = nullptr;

    BayJob job_;
    std::vector<PortInfo> ports_;
    unsigned recordsNotKept_ = 0;  // the window's thread alone
    // The window's thread alone: whether the choices hold for the station, whether Stop all
    // waits for the bays to stop, and each bay's running as its events last said.
    bool choicesLocked_ = false;
    bool stoppingAll_ = false;
    std::vector<bool> bayRunning_;
    // One per bay of the station, heard on the bay's thread; before station_, so that they
    // outlive it.
    std::vector<std::unique_ptr<records::RecordsListener>> records_;
    std::unique_ptr<Station> station_;
};

}  // namespace stb
