// The one-time choice of image, type, read-back and ports, and the table that follows the bays'
// events.
#include "ui/station/station_window_logic.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/printable_text.h"
#include "common/user_prompt.h"
#include "image/image_acceptance.h"
#include "image/upgrade_selection.h"
#include "job/job_messages.h"
#include "ui/station/bay_records.h"
#include "ui/station/station_texts.h"
#include "ui/wizard/wizard_prompt.h"

namespace stb {
namespace {

// The window's prompts: modal boxes of the face, the application's carrying the window's name.
class StationPrompt final : public UserPrompt {
  public:
    explicit StationPrompt(StationFace& face) : face_(face) {}
    void ShowMessage(const Message& message) override {
        face_.ShowBox(BoxFor(message, STATION_TITLE));
    }
    bool AskYesNo(const std::string& text) override {
        return face_.ShowBox(QuestionBox(text, STATION_TITLE)) == BoxAnswer::Yes;
    }

  private:
    StationFace& face_;
};

BayTint TintOf(BayState state) {
    switch (state) {
        case BayState::Done:
            return BayTint::Done;
        case BayState::Failed:
            return BayTint::Failed;
        case BayState::NoDevice:
        case BayState::Unusable:
        case BayState::ImageLost:
            return BayTint::Trouble;
        case BayState::Idle:
        case BayState::Waiting:
        case BayState::Connecting:
        case BayState::Downloading:
        case BayState::Burning:
        case BayState::Checking:
        case BayState::Verifying:
        case BayState::NoReceiver:
        case BayState::Stopped:
            break;
    }
    return BayTint::Plain;
}

// The port list is as high as its ports, within these rows: the bays' table below it keeps the
// window's room.
constexpr std::size_t PORT_ROWS_AT_LEAST = 1;
constexpr std::size_t PORT_ROWS_AT_MOST = 8;

// The device, and what else is known of it: its stable name, or what the system calls it (a
// simulator by its generation, as `stbflash ports` describes it), or that it is simulated.
std::string PortText(const PortInfo& port) {
    std::string text = port.device;
    if (!port.stableName.empty()) {
        text += "  (" + port.stableName + ")";
    } else if (!port.description.empty()) {
        text += "  (" + port.description + ")";
    } else if (port.simulated) {
        text += "  (simulated receiver)";
    }
    return text;
}

}  // namespace

StationWindowLogic::StationWindowLogic(StationFace& face) : face_(face) {}

StationWindowLogic::~StationWindowLogic() {
    // The bays stop before anything they report to goes away.
    station_.reset();
}

void StationWindowLogic::OnWindowCreated() {
    face_.Enable(StationControl::StopAll, false);
    RefreshPorts();
    ShowTotals();
    ShowStartAll();
}

void StationWindowLogic::OnBrowse() {
    FileRequest request;
    request.caption = OPEN_CAPTION;
    request.filter = IMAGE_FILE_FILTER;
    if (const std::optional<std::string> path = face_.ChooseFile(request)) {
        OpenImage(*path);
    }
}

bool StationWindowLogic::OpenImage(const std::string& path) {
    StationPrompt prompt(face_);
    const bool accepted = AcceptImage(path, job_.image, job_.table, prompt) == 1;
    face_.SetImagePath(job_.image.filePath);
    face_.SetSnText(PrintableText(job_.image.snText));
    std::vector<std::string> types;
    for (const UpgradeTypeItem& item : job_.image.upgradeTypes) {
        types.push_back(item.text);
    }
    face_.SetTypeList(types, accepted ? 0 : -1);
    return accepted;
}

void StationWindowLogic::RefreshPorts() {
    ports_ = ListPorts();
    std::vector<std::string> items;
    for (const PortInfo& port : ports_) {
        items.push_back(PortText(port));
    }
    face_.SetPortList(items, std::clamp(items.size(), PORT_ROWS_AT_LEAST, PORT_ROWS_AT_MOST));
}

bool StationWindowLogic::CheckPort(const std::string& device) {
    for (std::size_t k = 0; k < ports_.size(); ++k) {
        if (ports_[k].device == device) {
            face_.CheckPort(k, true);
            return true;
        }
    }
    return false;
}

void StationWindowLogic::SetAnswerYes(bool yes) {
    job_.answerYes = yes;
}

void StationWindowLogic::SetReadBack(bool yes) {
    job_.readBack = yes;
}

bool StationWindowLogic::MakeStation() {
    StationPrompt prompt(face_);
    const int type = face_.SelectedType();
    if (job_.image.upgradeTypes.empty() || type < 0) {
        prompt.ShowMessage({MessageOwner::Application, "Choose an image and its Upgrade Type.", "",
                            MessageIcon::Exclamation});
        return false;
    }
    std::vector<BayPort> bays;
    for (std::size_t k = 0; k < ports_.size(); ++k) {
        if (face_.PortChecked(k)) {
            bays.push_back(ParseBayPort(ports_[k].device, bays.size()));
        }
    }
    if (bays.empty()) {
        prompt.ShowMessage({MessageOwner::Application, "Check a port for each bay.", "",
                            MessageIcon::Exclamation});
        return false;
    }
    job_.image.typeIndex = type;
    if (ChooseWhatToWrite(job_.image, job_.table, job_.writeBootLoader, prompt) != 1) {
        return false;
    }
    BayObserver& self = *this;
    station_ = std::make_unique<Station>(job_, bays, self);
    // No bay of an earlier station is left to hear the keepers made for it.
    records_.clear();
    for (std::size_t k = 0; k < bays.size(); ++k) {
        records_.push_back(
            MakeBayRecords(bays[k].label, job_.image.snText,
                           [this](const std::string& note) { ReportRecordNote(note); }));
        station_->bay(k).AddListener(*records_.back());
    }
    // Chosen once: every bay copies the job as the station is made, so the image, the type, the
    // block-list answer, the read-back and the ports hold for every later start of a bay, until
    // Stop all has stopped them all.
    LockChoices(true);
    bayRunning_.assign(bays.size(), false);
    bayStopping_.assign(bays.size(), false);
    face_.SetBayRows(bays.size());
    for (std::size_t k = 0; k < bays.size(); ++k) {
        ShowBay(station_->bay(k).status(), false);
    }
    face_.FitBayColumns();
    return true;
}

void StationWindowLogic::LockChoices(bool locked) {
    choicesLocked_ = locked;
    for (StationControl choice :
         {StationControl::Browse, StationControl::TypeList, StationControl::AnswerYes,
          StationControl::ReadBack, StationControl::PortList, StationControl::Refresh}) {
        face_.Enable(choice, !locked);
    }
}

void StationWindowLogic::UnlockOnceAllStopped() {
    if (!stoppingAll_ ||
        std::find(bayRunning_.begin(), bayRunning_.end(), true) != bayRunning_.end()) {
        return;
    }
    // Every bay has stopped: the choices are free again, and the next Start all makes the
    // station anew from them. The table keeps the results until then.
    stoppingAll_ = false;
    LockChoices(false);
    face_.Enable(StationControl::StopAll, false);
    for (std::size_t k = 0; station_ && k < station_->size(); ++k) {
        face_.EnableBayButton(k, false);
    }
    ShowStartAll();
}

bool StationWindowLogic::StartAll() {
    if (!choicesLocked_ && !MakeStation()) {
        return false;
    }
    stoppingAll_ = false;
    for (std::size_t k = 0; k < station_->size(); ++k) {
        if (station_->bay(k).Start()) {
            ShowBay(station_->bay(k).status(), true);
        }
    }
    face_.Enable(StationControl::StopAll, true);
    ShowStartAll();
    return true;
}

void StationWindowLogic::StopAll() {
    if (!station_ || !choicesLocked_) {
        return;
    }
    stoppingAll_ = true;
    for (std::size_t k = 0; k < station_->size(); ++k) {
        if (station_->bay(k).running()) {
            StopBay(k);
        }
    }
    ShowStartAll();
    UnlockOnceAllStopped();
}

void StationWindowLogic::StopBay(std::size_t index) {
    station_->bay(index).RequestStop();
    bayStopping_[index] = true;
    face_.SetBayButtonText(index, STOPPING_TEXT);
    face_.EnableBayButton(index, false);
}

void StationWindowLogic::ToggleBay(std::size_t index) {
    if (!station_ || !choicesLocked_ || index >= station_->size()) {
        return;
    }
    Bay& bay = station_->bay(index);
    if (bay.running()) {
        StopBay(index);
    } else if (bay.Start()) {
        ShowBay(bay.status(), true);
    }
}

bool StationWindowLogic::AnyBayRunning() const {
    return std::find(bayRunning_.begin(), bayRunning_.end(), true) != bayRunning_.end();
}

bool StationWindowLogic::BurnUnderWay() const {
    for (std::size_t k = 0; station_ && k < station_->size(); ++k) {
        const BayState state = station_->bay(k).status().state;
        if (state == BayState::Burning || state == BayState::Checking ||
            state == BayState::Verifying) {
            return true;
        }
    }
    return false;
}

bool StationWindowLogic::RequestClose() {
    if (!station_ || !AnyBayRunning()) {
        OnClosing();
        return true;
    }
    if (closeAsked_) {
        return false;
    }
    closeAsked_ = true;
    const bool burning = BurnUnderWay();
    StopAll();
    if (burning) {
        BoxRequest box;
        box.caption = STATION_TITLE;
        box.text = CLOSE_AFTER_BURN_TEXT;
        box.icon = MessageIcon::Exclamation;
        face_.ShowBoxBeside(box);
    }
    return false;
}

void StationWindowLogic::OnSessionEnding() {
    if (closeAsked_) {
        std::fprintf(stderr, "%s: %s\n", STATION_TITLE, CLOSE_AFTER_BURN_TEXT);
        return;
    }
    face_.CloseWindow();
}

void StationWindowLogic::OnClosing() {
    StopAll();
    station_.reset();
}

void StationWindowLogic::BayEvent(const BayStatus& status, const JobEventRecord& record) {
    if (record.event == "image_lost") {
        face_.Post([this, found = record.text] { ShowImageLost(found); });
    }
    const bool running = record.event != "bay_ended";
    // The face drops what it has not run when it goes, and the logic joins every bay first.
    face_.Post([this, status, running] { ShowBay(status, running); });
}

void StationWindowLogic::ShowBay(const BayStatus& status, bool running) {
    const std::size_t row = status.index;
    if (row >= bayRunning_.size()) {
        return;
    }
    face_.SetBayCell(row, StationFace::LABEL, status.label);
    face_.SetBayCell(row, StationFace::DEVICE, status.device);
    face_.SetBayCell(row, StationFace::STATE, std::string(BayStateName(status.state)));
    face_.SetBayTint(row, TintOf(status.state));
    face_.SetBayCell(row, StationFace::DONE, std::to_string(status.done));
    face_.SetBayCell(row, StationFace::FAILED, std::to_string(status.failed));
    face_.SetBayCell(row, StationFace::RESULT, PrintableText(BayNote(status)));
    face_.SetBayProgress(row, status.percent >= 0 ? status.percent : -1);
    // A bay asked to stop says so until it has.
    if (!bayStopping_[row] || !running) {
        bayStopping_[row] = false;
        face_.SetBayButtonText(row, running ? STOP_TEXT : START_TEXT);
        face_.EnableBayButton(row, true);
    }
    bayRunning_[row] = running;
    ShowTotals();
    ShowStartAll();
    UnlockOnceAllStopped();
    if (closeAsked_ && !AnyBayRunning()) {
        // Once this event is done with: the close joins the bays.
        face_.Post([this] { face_.CloseWindow(); });
    }
}

void StationWindowLogic::ShowImageLost(const std::string& found) {
    // The bays end by themselves; once they all have, the choices are free as after Stop all,
    // and the image must be opened again before the next Start all.
    stoppingAll_ = true;
    job_.image.upgradeTypes.clear();
    face_.SetTypeList({}, -1);
    BoxRequest box;
    box.caption = STATION_TITLE;  // the window's own box: its name
    box.text = found + "\n" + IMAGE_LOST_TEXT;
    box.icon = MessageIcon::Exclamation;
    face_.ShowBoxBeside(box);
    UnlockOnceAllStopped();
}

void StationWindowLogic::ShowStartAll() {
    // While Stop all waits for the bays, a start would undo it; once they all run, a press
    // would do nothing.
    const bool somethingToStart =
        !choicesLocked_ ||
        std::find(bayRunning_.begin(), bayRunning_.end(), false) != bayRunning_.end();
    face_.Enable(StationControl::StartAll, !stoppingAll_ && somethingToStart);
}

void StationWindowLogic::ShowTotals() {
    face_.SetTotals(TotalsText(station_ ? station_->totals() : StationTotals{}));
}

void StationWindowLogic::ReportRecordNote(const std::string& note) {
    std::fprintf(stderr, "%s: %s\n", STATION_TITLE, note.c_str());
    face_.Post([this, note] { ShowRecordNote(note); });
}

void StationWindowLogic::ShowRecordNote(const std::string& note) {
    ++recordsNotKept_;
    if (recordsNotKept_ == 1) {
        // One box for a file that fails every bay's record; it waits beside the bays, which go
        // on.
        BoxRequest box;
        box.caption = STATION_TITLE;  // the window's own box: its name
        box.text = note;
        box.icon = MessageIcon::Exclamation;
        face_.ShowBoxBeside(box);
        face_.SetRecordNotes(note);
    } else {
        face_.SetRecordNotes(std::to_string(recordsNotKept_) +
                             " job records not kept; the last: " + note);
    }
}

}  // namespace stb
