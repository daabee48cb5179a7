// wizard_screenshots DIR: drives the real wizard through each of its page states against
// simulated receivers and saves a PNG of each, for a person to look at. Run under a real X
// server (tools/wizard-screenshots.sh starts Xvfb) or on the offscreen platform.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "link/port_list.h"
#include "link/serial_port.h"
#include "tests/ui/wizard_fixture.h"
#include "ui/wizard/page_controls.h"
#include "ui/wizard/wizard_texts.h"

namespace stb::test {
namespace {

// Also the delay before the next receiver in the waiting scene, so one wait cannot outlast that
// receiver's absence.
constexpr int STATE_TIMEOUT_MS = 60000;
constexpr int SETTLE_MS = 150;  // lets the window paint before its picture is taken

// Returns false when done() is still false after 60 s. Run takes the picture either way, so the
// picture itself shows which state was reached.
bool WaitFor(const std::function<bool()>& done) {
    return RunEventsUntil(done, STATE_TIMEOUT_MS);
}

class Shooter {
  public:
    explicit Shooter(QString folder) : folder_(std::move(folder)) {}

    // The wait runs the event loop, so jobs, timers and countdowns move on by 150 ms before the
    // grab. Message boxes pass through here too, from Person's beforeAnswer, while the box is
    // still open.
    void Save(QWidget& window, const char* name) {
        QTest::qWait(SETTLE_MS);
        const QString path = folder_ + "/" + QString::fromLatin1(name) + ".png";
        // grab() renders the widget itself, without the window manager's frame, so it does not
        // depend on what else is on the screen.
        if (window.grab().save(path)) {
            std::printf("%s\n", path.toLocal8Bit().constData());
        } else {
            std::fprintf(stderr, "cannot save %s\n", path.toLocal8Bit().constData());
            // Stays set: the remaining pictures are still taken, and Run turns it into exit code 1
            // at the end.
            failed_ = true;
        }
    }
    bool failed() const { return failed_; }

  private:
    QString folder_;
    bool failed_ = false;
};

// One wizard against one simulated receiver.
class Scene {
  public:
    // The simulator opens its link and starts before the sheet opens, so that the Serial Port list
    // can show it. The name goes into both the link and the image file: "dump" gives stbsim-dump
    // and dump.abs.
    Scene(TempDir& dir, const std::string& name, sim::SimOptions options) {
        link_ = SimulatorLinkFolder() + "/stbsim-" + name;
        options.linkPath = link_;
        sim_ = std::make_unique<sim::StbSim>(options);
        if (const std::string error = sim_->Open(); !error.empty()) {
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
            std::exit(1);
        }
        sim_->Start();
        image_ = dir.File(name + ".abs");
        WriteLayout(SuitedImageLayout(), image_);
        sheet_ = std::make_unique<WizardSheet>(QString::fromLatin1(SHEET_CAPTION), nullptr, 0);
        sheet_->Open();
        if (!QTest::qWaitForWindowExposed(sheet_.get())) {
            std::fprintf(stderr, "the wizard's window was not shown\n");
        }
    }
    // The wizard goes first, even in the middle of a transfer, so the simulator outlives
    // everything that talks to it.
    ~Scene() {
        sheet_.reset();
        sim_.reset();
    }

    WizardSheet& sheet() { return *sheet_; }
    QWidget* Control(WizardPage page, int id) {
        return sheet_->Page(static_cast<int>(page))->Control(id);
    }
    void Browse(Person& person, const std::string& path) {
        // Queued before the click, because the file dialog runs its own loop inside it; with an
        // empty queue Person would cancel the dialog.
        person.WillChooseFile(path);
        QTest::mouseClick(Control(WizardPage::Setup, IDC_BROWSE), Qt::LeftButton);
    }
    void AcceptImage(Person& person) { Browse(person, image_); }
    void ChooseType(const char* text) {
        auto* list = static_cast<QComboBox*>(Control(WizardPage::Setup, IDC_UPGRADE_TYPE_LIST));
        // A text that is not in the list gives -1, which leaves the list with no type selected.
        list->setCurrentIndex(list->findText(QString::fromLatin1(text)));
    }
    // Relies on the list's items standing in the order of ports(), so the index of the matching
    // device is also the item to select. Without a match the selection stays as it was.
    void ChooseSimPort() {
        const auto& ports = sheet_->setupPage().ports();
        for (std::size_t i = 0; i < ports.size(); ++i) {
            if (ports[i].device == link_) {
                static_cast<QComboBox*>(Control(WizardPage::Setup, IDC_PORT_LIST))
                    ->setCurrentIndex(static_cast<int>(i));
            }
        }
    }
    void Next() { QTest::mouseClick(sheet_->Button(WizardButton::Next), Qt::LeftButton); }
    // The image, the type and the simulator's port, then Next.
    void StartUpgrade(Person& person, const char* type) {
        AcceptImage(person);
        ChooseType(type);
        ChooseSimPort();
        Next();
    }
    // Dump Flash mode, the output typed in, the simulator's port, then Next.
    void StartDump(const std::string& output) {
        QTest::mouseClick(Control(WizardPage::Setup, IDC_DUMP_MODE), Qt::LeftButton);
        // Sets the path straight into the field, so no file dialog opens and no Person is needed.
        static_cast<QLineEdit*>(Control(WizardPage::Setup, IDC_FILE_EDIT))
            ->setText(QString::fromStdString(output));
        ChooseSimPort();
        Next();
    }
    int Bar(WizardPage page, int id) {
        return static_cast<QProgressBar*>(Control(page, id))->value();
    }
    // Reads the control's own hidden flag, not whether its page is in front; waits that depend on
    // the page check activeIndex() as well.
    bool Shown(WizardPage page, int id) { return !Control(page, id)->isHidden(); }

  private:
    std::string link_;
    std::string image_;
    std::unique_ptr<sim::StbSim> sim_;
    std::unique_ptr<WizardSheet> sheet_;
};

// Scenes that photograph a transfer under way pace the line at 115200; the others pass 0. A burn
// rate of 0 burns at once, while 256 takes a second for each 256 KiB.
sim::SimOptions Options(std::uint32_t paceBaud, std::uint32_t burnRate) {
    sim::SimOptions options;
    options.paceBaud = paceBaud;
    options.burnRateKiBps = burnRate;
    return options;
}

// Each block builds its own Scene and destroys it at the closing brace, so no receiver or wizard
// state carries over. The Person and the Shooter are shared, so a beforeAnswer hook set in one
// block has to be cleared there.
int Run(const QString& folder) {
    TempDir dir;
    const std::string runtime = dir.File("runtime");
    std::filesystem::create_directories(runtime);
    // Mode 0700, which the XDG base directory rules demand of a runtime folder. The variable is
    // set before the first Scene asks for the simulator's link folder.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    KeepSettingsIn(dir.File("config"));
    Shooter shoot(folder);
    Person person;
    {
        Scene scene(dir, "downloading", Options(115200, 0));
        shoot.Save(scene.sheet(), "01-setup-opening");
        scene.AcceptImage(person);
        shoot.Save(scene.sheet(), "02-setup-image-chosen");
        QTest::mouseClick(scene.Control(WizardPage::Setup, IDC_DUMP_MODE), Qt::LeftButton);
        shoot.Save(scene.sheet(), "03-setup-dump-mode");
        // Back to upgrade mode without browsing again: the upgrade uses the image accepted before
        // the visit to dump mode.
        QTest::mouseClick(scene.Control(WizardPage::Setup, IDC_UPGRADE_MODE), Qt::LeftButton);
        scene.ChooseType("maincode");
        scene.ChooseSimPort();
        scene.Next();
        WaitFor([&] { return scene.Bar(WizardPage::Transfer, IDC_TRANSFER_BAR) >= 5; });
        shoot.Save(scene.sheet(), "04-transfer-downloading");
    }
    {
        Scene scene(dir, "burning", Options(0, 256));
        scene.StartUpgrade(person, "sn");
        WaitFor([&] {
            return scene.sheet().activeIndex() == 2 &&
                   scene.Bar(WizardPage::Burn, IDC_BURN_BAR) > 20;
        });
        shoot.Save(scene.sheet(), "05-burn-in-progress");
        // With the check it rests on, and the countdown to the next receiver's upgrade.
        WaitFor([&] { return scene.Shown(WizardPage::Burn, IDC_BURN_STATUS); });
        shoot.Save(scene.sheet(), "06-burn-success");
    }
    {
        Scene scene(dir, "burnfail", Options(0, 0));
        CablePuller puller(scene.sheet());
        // Installed before the upgrade starts, so the filter is in place when the burn page is
        // first shown.
        scene.sheet().Page(static_cast<int>(WizardPage::Burn))->installEventFilter(&puller);
        scene.StartUpgrade(person, "sn");
        WaitFor([&] {
            // Back becomes enabled on the burn page when the burn has failed; after a good burn it
            // stays disabled.
            return scene.sheet().activeIndex() == 2 &&
                   scene.sheet().Button(WizardButton::Back)->isEnabled();
        });
        shoot.Save(scene.sheet(), "07-burn-failed");
    }
    {
        Scene scene(dir, "noport", Options(0, 0));
        person.beforeAnswer = [&](QMessageBox& box) { shoot.Save(box, "08-box-no-port"); };
        scene.AcceptImage(person);
        // Clears the selection, so Next starts a job without a port and brings up the box to be
        // photographed.
        static_cast<QComboBox*>(scene.Control(WizardPage::Setup, IDC_PORT_LIST))
            ->setCurrentIndex(-1);
        scene.Next();
        WaitFor([&] { return scene.sheet().Button(WizardButton::Back)->isEnabled(); });
        // Otherwise a box in a later scene would overwrite picture 08.
        person.beforeAnswer = nullptr;
        shoot.Save(scene.sheet(), "09-transfer-failed");
    }
    {
        Scene scene(dir, "dump", Options(0, 0));
        scene.StartDump(dir.File("dump.abs"));
        WaitFor([&] { return scene.sheet().Button(WizardButton::Finish)->isEnabled(); });
        shoot.Save(scene.sheet(), "10-dump-finished");
    }
    {
        // The burn itself takes no time, while the paced line stretches the reading back long
        // enough to photograph it.
        Scene scene(dir, "readback", Options(115200, 0));
        scene.AcceptImage(person);
        scene.ChooseType("sn");
        scene.ChooseSimPort();
        QTest::mouseClick(scene.Control(WizardPage::Setup, IDC_READ_BACK), Qt::LeftButton);
        shoot.Save(scene.sheet(), "11-setup-read-back-chosen");
        scene.Next();
        WaitFor([&] {
            return scene.sheet().activeIndex() == 2 &&
                   scene.Shown(WizardPage::Burn, IDC_READ_BACK_NOTICE) &&
                   scene.Bar(WizardPage::Burn, IDC_BURN_BAR) > 20;
        });
        shoot.Save(scene.sheet(), "12-burn-reading-back");
        WaitFor([&] {
            return scene.sheet().activeIndex() == 2 &&
                   scene.Shown(WizardPage::Burn, IDC_BURN_SUCCESS);
        });
        shoot.Save(scene.sheet(), "13-burn-success-after-read-back");
    }
    {
        sim::SimOptions options = Options(0, 0);
        options.flashFaults.badCells = {0x10200};  // inside the "sn" chunk
        Scene scene(dir, "badcell", options);
        // The bad cell makes the flash differ from the image, which the read-back chosen below
        // reports in this box.
        person.beforeAnswer = [&](QMessageBox& box) { shoot.Save(box, "14-box-read-back-failed"); };
        scene.AcceptImage(person);
        scene.ChooseType("sn");
        scene.ChooseSimPort();
        QTest::mouseClick(scene.Control(WizardPage::Setup, IDC_READ_BACK), Qt::LeftButton);
        scene.Next();
        WaitFor([&] {
            return scene.sheet().activeIndex() == 2 &&
                   scene.sheet().Button(WizardButton::Back)->isEnabled();
        });
        person.beforeAnswer = nullptr;
        shoot.Save(scene.sheet(), "15-burn-read-back-failed");
    }
    {
        // The next receiver is not on yet when the next job starts.
        sim::SimOptions options = Options(0, 0);
        options.nextBoxAfterMs = STATE_TIMEOUT_MS;
        Scene scene(dir, "waiting", options);
        scene.StartUpgrade(person, "sn");
        WaitFor([&] { return scene.Shown(WizardPage::Burn, IDC_BURN_STATUS); });
        // Starts the next job at once instead of sitting out the countdown.
        scene.Next();
        WaitFor([&] { return scene.Shown(WizardPage::Transfer, IDC_FAILURE_REASON); });
        shoot.Save(scene.sheet(), "16-transfer-waiting-for-the-receiver");
    }
    {
        Scene scene(dir, "dumping", Options(115200, 0));
        scene.StartDump(dir.File("dumping.abs"));
        WaitFor([&] { return scene.Bar(WizardPage::Transfer, IDC_TRANSFER_BAR) >= 5; });
        shoot.Save(scene.sheet(), "17-transfer-dumping");
    }
    {
        Scene scene(dir, "pulled", Options(115200, 0));
        scene.StartUpgrade(person, "maincode");
        WaitFor([&] { return scene.Bar(WizardPage::Transfer, IDC_TRANSFER_BAR) >= 5; });
        // The session pointer is checked because the sheet may have none; stopping it cuts the
        // transfer off part way.
        if (const auto session = scene.sheet().session()) {
            session->Stop();  // as a pulled adapter's line ends
        }
        WaitFor([&] { return scene.Shown(WizardPage::Transfer, IDC_FAILURE_REASON); });
        shoot.Save(scene.sheet(), "18-transfer-stopped-short");
    }
    return shoot.failed() ? 1 : 0;
}

}  // namespace
}  // namespace stb::test

int main(int argc, char** argv) {
    // Person works the Qt widget file dialog; a native one would be out of its reach.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(stb::APPLICATION_TITLE));
    // Checked after QApplication has taken out the options it knows: "-platform offscreen shots"
    // starts with argc 4 and arrives here with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: wizard_screenshots DIR\n");
        return 2;
    }
    // Creates missing parents too and accepts a folder that already exists. If it fails, the saves
    // fail and the exit code is 1.
    QDir().mkpath(QString::fromLocal8Bit(argv[1]));
    return stb::test::Run(QString::fromLocal8Bit(argv[1]));
}
