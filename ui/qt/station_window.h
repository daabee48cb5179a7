// The station window on Qt Widgets: the controls of the choice, the buttons for all bays with the
// totals, and a table of bays with a progress bar and a start/stop button each, shown as the
// station window's logic (ui/station) tells.
#pragma once

#include <QWidget>
#include <cstddef>
#include <memory>
#include <string>

#include "ui/station/station_face.h"
#include "ui/station/station_window_logic.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace stb {

class EndingSignals;

class StationWindow final : public QWidget, public StationFace {
  public:
    explicit StationWindow(QWidget* parent = nullptr);
    ~StationWindow() override;

    // What the person does, as the logic takes it.
    bool OpenImage(const std::string& path) { return logic_.OpenImage(path); }
    void RefreshPorts() { logic_.RefreshPorts(); }
    bool CheckPort(const std::string& device) { return logic_.CheckPort(device); }
    bool StartAll() { return logic_.StartAll(); }
    void StopAll() { logic_.StopAll(); }
    void ToggleBay(std::size_t index) { logic_.ToggleBay(index); }
    // From now on SIGTERM, SIGINT and SIGHUP close the window as the person would (a burn is
    // carried to its end first); a later one while it waits says why on stderr.
    void WatchEndingSignals();

    QTableWidget* table() const { return table_; }
    QLabel* totals() const { return totals_; }
    // What became of the job records that could not be kept; hidden while every one was.
    QLabel* recordNotes() const { return recordNotes_; }
    QPushButton* startAllButton() const { return startAll_; }
    QPushButton* stopAllButton() const { return stopAll_; }
    QCheckBox* readBackBox() const { return readBack_; }
    QPushButton* bayButton(std::size_t index) const;
    Station* station() const { return logic_.station(); }

    // StationFace.
    void SetImagePath(const std::string& path) override;
    void SetSnText(const std::string& text) override;
    void SetTypeList(const std::vector<std::string>& items, int item) override;
    int SelectedType() const override;
    void SetPortList(const std::vector<std::string>& items, std::size_t rowsShown) override;
    QListWidget* portList() const { return portList_; }
    void CheckPort(std::size_t item, bool checked) override;
    bool PortChecked(std::size_t item) const override;
    void Enable(StationControl control, bool enabled) override;
    void SetBayRows(std::size_t rows) override;
    void SetBayCell(std::size_t row, Column column, const std::string& text) override;
    void SetBayTint(std::size_t row, BayTint tint) override;
    void SetBayProgress(std::size_t row, int percent) override;
    void SetBayButtonText(std::size_t row, const std::string& text) override;
    void EnableBayButton(std::size_t row, bool enabled) override;
    void FitBayColumns() override;
    void SetTotals(const std::string& text) override;
    void SetRecordNotes(const std::string& text) override;
    BoxAnswer ShowBox(const BoxRequest& box) override;
    void ShowBoxBeside(const BoxRequest& box) override;
    std::optional<std::string> ChooseFile(const FileRequest& request) override;
    void Post(std::function<void()> work) override;
    void CloseWindow() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* Control(StationControl control) const;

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
    std::unique_ptr<EndingSignals> endingSignals_;

    // Last, so that it goes first: the bays are stopped and joined while the window is whole.
    StationWindowLogic logic_{*this};
};

}  // namespace stb
