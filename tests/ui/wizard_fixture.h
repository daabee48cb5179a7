// What the wizard tests share: a real wizard sheet on the offscreen platform, a person who
// answers its message boxes and file dialogs as the test says and remembers them, a simulated
// receiver that the Serial Port list shows, and images in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/image_builder.h"
#include "sim/stb_sim.h"
#include "tests/image/image_test_support.h"
#include "tests/support/private_registry.h"
#include "ui/qt/wizard_sheet.h"

namespace stb::test {

struct SeenBox {
    std::string caption;
    std::string text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool yesNo = false;
    std::string details;  // the box's detailed text
};

// Answers modal boxes and file dialogs from a timer, so that it works inside their own loops.
class Person : public QObject {
  public:
    Person();
    // The next file dialog takes this path; without one, a file dialog is cancelled.
    void WillChooseFile(const std::string& path) { files_.push_back(path); }
    // The answer to Yes/No questions.
    void WillAnswer(bool yes) { answerYes_ = yes; }

    // Called with each message box before it is answered (the screenshots take a picture).
    std::function<void(QMessageBox&)> beforeAnswer;

    std::vector<SeenBox> boxes;
    int fileDialogs = 0;
    std::vector<std::string> dialogFolders;  // the folder each file dialog opened in

  private:
    void Look();
    QTimer timer_;
    std::deque<std::string> files_;
    bool answerYes_ = false;
};

// Runs the event loop until done() or timeoutMs; returns done().
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs);

// Pulls the cable the moment the watched widget is shown (installed on the burn page: before its
// activation releases the burn).
class CablePuller : public QObject {
  public:
    explicit CablePuller(WizardSheet& sheet) : sheet_(sheet) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    WizardSheet& sheet_;
};

// The wizard's settings (the file dialogs' last folder) go to this folder, not the person's.
void KeepSettingsIn(const std::string& folder);

// A layout in the simulator's own chunk places with texts that suit its receiver.
ImageLayout SuitedImageLayout();

class WizardTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts a simulated receiver whose link the Serial Port list shows; call before
    // OpenWizard. burnRate 0 burns at once.
    void StartSim(sim::SimOptions options = FastSim());
    // Another simulated receiver, with its link of this name beside the first one's.
    std::unique_ptr<sim::StbSim> StartSimNamed(const std::string& linkName);
    static sim::SimOptions FastSim();
    void OpenWizard();

    WizardSheet& sheet() { return *sheet_; }
    PropertyPage& page(WizardPage which) { return *sheet_->Page(static_cast<int>(which)); }
    QWidget* Control(WizardPage which, int id) { return page(which).Control(id); }
    std::string Text(WizardPage which, int id);
    bool Shown(WizardPage which, int id) { return !Control(which, id)->isHidden(); }
    bool Enabled(WizardButton button) { return sheet_->Button(button)->isEnabled(); }
    int ActivePage() const { return sheet_->activeIndex(); }
    // "BNFC" style summary of the four buttons: upper case enabled, lower case disabled.
    std::string Buttons();

    void Click(QWidget* widget);
    void Click(WizardButton button) { Click(sheet_->Button(button)); }
    static bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
        return RunEventsUntil(done, timeoutMs);
    }

    // Writes the image and chooses it through Browse.
    std::string WriteImage(const ImageLayout& layout, const std::string& name = "image.abs");
    void Browse(const std::string& path);
    void ChoosePort(int item);
    void ChooseType(const std::string& text);
    // The Serial Port item of the simulator, or of the device given.
    int SimPortItem();
    int PortItemOf(const std::string& device);
    // Opens the Serial Port list as a person does, then closes it again.
    void OpenPortList();
    // Browse the suited image, choose the type and the simulator's port, then Next.
    void StartUpgrade(const std::string& typeText);
    // Starts the simulator, the wizard and an upgrade whose cable is pulled as the burn page
    // shows; true once the burn page shows the failure text within timeoutMs.
    bool UpgradeUntilTheBurnFails(int timeoutMs);
    // With the simulator started: the wizard, an upgrade of "sn", and its good burn; true once
    // the burn page waits for the next job within timeoutMs.
    bool UpgradeUntilTheNextJobWait(int timeoutMs);
    // Dump Flash mode, the output typed in, the simulator's port, then Next.
    void StartDump(const std::string& output);

    // What the simulator's trace holds now, and whether it holds text.
    std::string Trace() const;

    TempDir dir_;
    std::unique_ptr<Person> person_;
    std::unique_ptr<sim::StbSim> sim_;
    std::string simLink_;
    std::string tracePath_;
    BuiltImage image_;
    std::unique_ptr<WizardSheet> sheet_;

  private:
    std::unique_ptr<CablePuller> burnCablePuller_;
    std::optional<ScopedEnvironment> runtimeDir_;
};

}  // namespace stb::test
