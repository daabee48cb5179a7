// The wizard's Qt face: the sheet layer's dialog with the three pages built from their
// templates, showing what the wizard's logic (ui/wizard/wizard_logic.h) tells it through
// WizardFace and passing the person's actions to the pages' handlers. The logic owns the job
// state and the worker of the current job.
#pragma once

#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ui/qt/input_hold.h"
#include "ui/qt/property_sheet.h"
#include "ui/wizard/wizard_face.h"
#include "ui/wizard/wizard_logic.h"

namespace stb {

class EndingSignals;

class WizardSheet : public PropertySheet, public WizardFace {
  public:
    WizardSheet(const QString& caption, QWidget* parent, int startPage);
    ~WizardSheet() override;
    WizardSheet(const WizardSheet&) = delete;
    WizardSheet& operator=(const WizardSheet&) = delete;

    WizardLogic& logic() { return *logic_; }
    JobState& state() { return logic_->state(); }
    JobControl& control() { return logic_->control(); }
    std::shared_ptr<ReceiverSession> session() const { return logic_->session(); }
    SetupPageLogic& setupPage() { return logic_->setupPage(); }
    // Stops the current worker and waits up to waitMs for it to end; true when none runs.
    bool StopWorker(std::uint32_t waitMs) { return logic_->StopWorker(waitMs); }
    bool WorkerRunning() const { return logic_->WorkerRunning(); }

    using PropertySheet::SetActivePage;

    // Logout, shutdown, kill or the close box ask the wizard to end: it ends as Cancel or Finish
    // would, as soon as one of them may be pressed. During a burn neither may: the wizard waits
    // for the burn, its check, the reboot and the record, says once beside the pages that it
    // ends then, and a later ask says so on stderr.
    void RequestEnd();
    // From now on SIGTERM, SIGINT and SIGHUP ask the wizard to end (RequestEnd).
    void WatchEndingSignals();

    // WizardFace.
    void SetText(WizardPage page, int id, const std::string& text) override;
    std::string Text(WizardPage page, int id) const override;
    void Show(WizardPage page, int id, bool shown) override;
    bool Shown(WizardPage page, int id) const override;
    void Enable(WizardPage page, int id, bool enabled) override;
    void Check(WizardPage page, int id, bool checked) override;
    bool Checked(WizardPage page, int id) const override;
    void SetListItems(WizardPage page, int id, const std::vector<ListItem>& items) override;
    void SelectItem(WizardPage page, int id, int item) override;
    int SelectedItem(WizardPage page, int id) const override;
    void SetBarRange(WizardPage page, int id, int low, int high) override;
    void SetBarPosition(WizardPage page, int id, int position) override;
    void SetPicture(WizardPage page, int resource, ReceiverLight light) override;
    void SetWindowTitle(const std::string& title) override;
    void SetButtonText(WizardButton button, const std::string& text) override;
    void EnableButton(WizardButton button, bool enabled) override;
    bool ButtonEnabled(WizardButton button) const override;
    void SetActivePage(WizardPage page) override;
    std::optional<WizardPage> ActivePage() const override;
    void EndWizard(bool accepted) override;
    BoxAnswer ShowBox(const BoxRequest& box) override;
    void ShowBoxBeside(const BoxRequest& box) override;
    std::optional<std::string> ChooseFile(const FileRequest& request) override;
    std::string LastFolder() const override;
    void KeepLastFolder(const std::string& folder) override;
    TimerId StartTimer(std::uint32_t ms, std::function<void()> due) override;
    void CancelTimer(TimerId timer) override;
    void Post(std::function<void()> work) override;
    void BeginInputHold() override;
    void EndInputHold() override;

  protected:
    void OnInitDialog() override;
    void OnClosing() override;
    void OnCloseAsked() override { RequestEnd(); }

  private:
    // Presses what ends the wizard now, if anything may; false while it must wait.
    bool TryToEnd();

    // The control of a created page, or null.
    QWidget* ControlOf(WizardPage page, int id) const;
    template <typename Widget>
    Widget* ControlAs(WizardPage page, int id) const {
        return qobject_cast<Widget*>(ControlOf(page, id));
    }

    std::map<TimerId, QTimer*> timers_;
    TimerId lastTimer_ = 0;
    std::vector<std::unique_ptr<InputHold>> holds_;
    // While an end waits for a burn: tries again until it can end.
    QTimer endRetry_;
    bool endAsked_ = false;
    std::unique_ptr<EndingSignals> endingSignals_;
    // Goes first, in the destructor: it joins the worker and ends its sequences, which still
    // use the members above.
    std::unique_ptr<WizardLogic> logic_;
    PropertyPage setupPage_;
    PropertyPage transferPage_;
    PropertyPage burnPage_;
};

}  // namespace stb
