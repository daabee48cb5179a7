// wizard_stall_bench: the longest stall of the wizard's event loop during an upgrade. The real
// wizard runs on the offscreen platform against a simulated receiver in this process; a precise
// timer that should fire every few milliseconds measures its own lateness from Next on the setup
// page until the burn page shows success. Prints one line for the results table.
#include <CLI/CLI.hpp>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "link/port_list.h"
#include "link/serial_port.h"
#include "sim/stb_sim.h"
#include "ui/qt/wizard_sheet.h"
#include "ui/wizard/page_controls.h"
#include "ui/wizard/wizard_logic.h"
#include "ui/wizard/wizard_texts.h"

namespace {

constexpr int TICK_INTERVAL_MS = 5;
// Upper bound for one run, 900000 ms; the watch timer in main gives up past it, so a hung upgrade
// ends with exit code 1.
constexpr int JOB_LIMIT_MS = 15 * 60 * 1000;
constexpr char SIM_LINK_NAME[] = "/stbsim-stall-bench";
constexpr int TRANSFER_PAGE = static_cast<int>(stb::WizardPage::Transfer);
constexpr int BURN_PAGE = static_cast<int>(stb::WizardPage::Burn);

// Answers the file dialog of Browse with the image and notes every message box, which would
// mean the upgrade did not go as planned.
class Person : public QObject {
  public:
    // Polls instead of waiting for a signal, because a modal dialog runs its own event loop and
    // timers still fire inside it.
    explicit Person(std::string image) : image_(std::move(image)) {
        connect(&timer_, &QTimer::timeout, this, &Person::Look);
        timer_.start(TICK_INTERVAL_MS);
    }
    // Empty until a box appears; a later box overwrites the text. The watch in main takes text
    // here as a reason to end the run.
    std::string boxText;

  private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxText = box->text().toStdString();
            box->reject();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            // The file has to be selected before accept, which takes the current selection as the
            // answer.
            dialog->selectFile(QString::fromStdString(image_));
            static_cast<QDialog*>(dialog)->accept();  // public there, protected here
        }
    }
    std::string image_;
    QTimer timer_;
};

// Fires every TICK_INTERVAL_MS and keeps the longest gap beyond that interval.
class StallMeter : public QObject {
  public:
    StallMeter() {
        // A coarse timer, Qt's default, may drift from its interval, and that drift would be
        // counted as a stall.
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &StallMeter::Tick);
    }
    // Must come before seconds(), since the clock has no valid reading until it starts. longest_
    // and ticks_ are not reset, so one meter serves one run.
    void Start() {
        clock_.start();
        last_ = 0;
        timer_.start(TICK_INTERVAL_MS);
    }
    void Stop() { timer_.stop(); }
    std::int64_t longestStallMs() const { return longest_; }
    std::int64_t ticks() const { return ticks_; }
    double seconds() const { return static_cast<double>(clock_.elapsed()) / 1000.0; }

  private:
    void Tick() {
        const std::int64_t now = clock_.elapsed();
        // Ticks at 100 ms and 137 ms give 137 - 100 - 5 = 32 ms of stall. An early tick gives a
        // negative value, which max drops.
        longest_ = std::max(longest_, now - last_ - TICK_INTERVAL_MS);
        last_ = now;
        ++ticks_;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    std::int64_t last_ = 0;
    std::int64_t longest_ = 0;
    std::int64_t ticks_ = 0;
};

// The cast is unchecked: the caller must name the widget class that the id really has.
template <typename Widget>
Widget* SetupControl(stb::WizardSheet& sheet, int id) {
    return static_cast<Widget*>(sheet.Page(static_cast<int>(stb::WizardPage::Setup))->Control(id));
}

// The index into ports() doubles as the row of the port list in main, so both must keep the same
// order; -1 means the link is not listed.
int SimPortItem(stb::WizardSheet& sheet, const std::string& link) {
    const auto& ports = sheet.setupPage().ports();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i].device == link) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::string image;
    std::string type = "allcode";
    std::uint32_t paceBaud = stb::JOB_BAUD_RATE;
    CLI::App app{"The wizard's longest event-loop stall during an upgrade."};
    app.add_option("--image", image, "Image that suits the simulator's receiver")->required();
    app.add_option("--type", type, "Upgrade Type item")->capture_default_str();
    app.add_option("--pace", paceBaud, "Baud of the simulated line; 0: unpaced")
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    stb::sim::SimOptions options;
    options.paceBaud = paceBaud;
    options.linkPath = stb::SimulatorLinkFolder() + SIM_LINK_NAME;
    stb::sim::StbSim sim(options);
    // Opened before the sheet so that the link exists when the wizard looks for ports.
    if (const std::string error = sim.Open(); !error.empty()) {
        std::cerr << "wizard_stall_bench: " << error << "\n";
        return 1;
    }
    sim.Start();

    Person person(image);
    stb::WizardSheet sheet(QString::fromLatin1(stb::SHEET_CAPTION), nullptr, 0);
    sheet.Open();
    // person must already be running, as its timer picks the image in the dialog this click opens.
    SetupControl<QAbstractButton>(sheet, stb::IDC_BROWSE)->click();
    auto* types = SetupControl<QComboBox>(sheet, stb::IDC_UPGRADE_TYPE_LIST);
    const int typeItem = types->findText(QString::fromStdString(type));
    const int portItem = SimPortItem(sheet, options.linkPath);
    // findText also gives -1 for no match, so one test covers both.
    if (typeItem < 0 || portItem < 0) {
        std::cerr << "wizard_stall_bench: no '" << type << "' type or no simulator port"
                  << (person.boxText.empty() ? "" : "; the wizard said: " + person.boxText) << "\n";
        return 1;
    }
    types->setCurrentIndex(typeItem);
    SetupControl<QComboBox>(sheet, stb::IDC_PORT_LIST)->setCurrentIndex(portItem);

    StallMeter meter;
    QWidget* success =
        sheet.Page(static_cast<int>(stb::WizardPage::Burn))->Control(stb::IDC_BURN_SUCCESS);
    QWidget* burnFailed =
        sheet.Page(static_cast<int>(stb::WizardPage::Burn))->Control(stb::IDC_BURN_FAILED);
    QWidget* transferFailed =
        sheet.Page(static_cast<int>(stb::WizardPage::Transfer))->Control(stb::IDC_TRANSFER_FAILED);
    QTimer watch;
    // A page's controls are judged only while it is current: its activation sets what it shows.
    auto shownOn = [&](int pageIndex, QWidget* control) {
        // isHidden tells only whether the control itself was hidden, whereas isVisible would also
        // depend on its parents being on screen.
        return sheet.activeIndex() == pageIndex && control != nullptr && !control->isHidden();
    };
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const bool succeeded = shownOn(BURN_PAGE, success);
        const bool failed = shownOn(BURN_PAGE, burnFailed) ||
                            shownOn(TRANSFER_PAGE, transferFailed) || !person.boxText.empty();
        // Success wins when a message box or the time limit falls on the same tick.
        if (succeeded || failed || meter.seconds() * 1000 > JOB_LIMIT_MS) {
            meter.Stop();
            watch.stop();
            application.exit(succeeded ? 0 : 1);
        }
    });
    // Queued so that it runs inside exec(), where the exit call can take effect. The meter starts
    // before the click, so time spent in the click handler shows up as a late tick.
    QTimer::singleShot(0, [&] {
        meter.Start();
        watch.start(TICK_INTERVAL_MS);
        sheet.Button(stb::WizardButton::Next)->click();
    });
    const int rc = application.exec();
    if (rc != 0) {
        std::cerr << "wizard_stall_bench: the upgrade did not succeed"
                  << (person.boxText.empty() ? "" : "; the wizard said: " + person.boxText) << "\n";
        return 1;
    }
    const std::string line = paceBaud > 0 ? std::to_string(paceBaud) + " baud" : "unpaced";
    // Stop halts the ticks but not the clock, so the seconds printed run up to this call.
    std::printf("%lld ms over a %.0f s \"%s\" upgrade, %s line (%lld ticks of %d ms)\n",
                static_cast<long long>(meter.longestStallMs()), meter.seconds(), type.c_str(),
                line.c_str(), static_cast<long long>(meter.ticks()), TICK_INTERVAL_MS);
    // The worker goes first, while the simulator it talks to is still running.
    sheet.StopWorker(stb::WORKER_STOP_WAIT_MS);
    sim.Stop();
    return 0;
}
