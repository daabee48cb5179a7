// The real wizard, a scripted person and a simulated receiver for the wizard tests.
#include "tests/ui/wizard_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "link/port_list.h"
#include "link/serial_port.h"
#include "ui/wizard/wizard_texts.h"

namespace stb::test {
namespace {

constexpr int PERSON_LOOK_INTERVAL_MS = 10;
// RunEventsUntil tests its condition at this period, so a condition that comes true, or a timeout,
// may be noticed about this much late.
constexpr int EVENT_SLICE_MS = 5;

// The simulator's factory places (2 MiB flash).
constexpr std::uint32_t SIM_SN_AT = 0x10000;
constexpr std::uint32_t SIM_MAIN_AT = 0x20000;
constexpr std::uint32_t SIM_RESOURCE_AT = 0x120000;
constexpr std::uint32_t SIM_USERDATA_AT = 0x1A0000;

}  // namespace

// The timer fires in whatever event loop is running, including the nested loop of a modal box, so
// the person can answer while the code that opened the box is still waiting in it.
Person::Person() {
    connect(&timer_, &QTimer::timeout, this, &Person::Look);
    timer_.start(PERSON_LOOK_INTERVAL_MS);
}

// Each look deals with at most the one modal window that is active then. A box opened by the
// answer to another waits for a later look, and with no modal window nothing happens.
void Person::Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // The hook sees the box still open and not yet recorded, so boxes holds only the earlier
        // ones at this point.
        if (beforeAnswer) {
            beforeAnswer(*box);
        }
        const bool yesNo = box->button(QMessageBox::Yes) != nullptr;
        // Recorded before the click, since the click ends the box and lets its waiting opener go
        // on, perhaps to a test that reads boxes next.
        boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString(), box->icon(),
                         yesNo, box->detailedText().toStdString()});
        if (yesNo) {
            box->button(answerYes_ ? QMessageBox::Yes : QMessageBox::No)->click();
        } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            // A box with neither Yes nor Ok still has to be closed, or the code waiting on it
            // would hang the test.
            box->reject();
        }
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        // Counted, and its folder noted, even when the dialog is then cancelled for want of a
        // queued file.
        ++fileDialogs;
        dialogFolders.push_back(dialog->directory().absolutePath().toStdString());
        if (files_.empty()) {
            dialog->reject();
            return;
        }
        // A visible dialog takes a selected name into its name box only when that box has no
        // focus; otherwise the name counts only once the folder's listing has shown it.
        if (QWidget* focused = dialog->focusWidget()) {
            focused->clearFocus();
        }
        dialog->selectFile(QString::fromStdString(files_.front()));
        files_.pop_front();
        // QFileDialog declares accept() protected while QDialog has it public. The cast gets past
        // the access check, and as accept() is virtual the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    }
}

bool CablePuller::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (const auto session = sheet_.session()) {
            session->Stop();
        }
    }
    // The event is only watched: returning true would keep it from the page.
    return false;
}

// QSettings::setPath does not affect QSettings objects that already exist, so this has to run
// before the wizard is made.
void KeepSettingsIn(const std::string& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(folder));
}

ImageLayout SuitedImageLayout() {
    ImageLayout layout;
    layout.imageSize = IMAGE_SIZE_2M;
    // The sixth value of a chunk is the room up to the next factory place: maincode gets 0x120000
    // - 0x20000 = 0x100000, resource 0x1A0000 - 0x120000 = 0x80000. The bootloader starts at 0, so
    // its room is SIM_SN_AT itself. Userdata comes last and states none.
    layout.chunks = {
        {0xE3000010, "bootloader", sim::FACTORY_LOADER_TEXT, PatternData(0x2000, 21), false,
         SIM_SN_AT, std::nullopt},
        {SN_CHUNK_ID, "sn", sim::FACTORY_HARDWARE_TEXT, PatternData(0x80, 22), true,
         SIM_MAIN_AT - SIM_SN_AT, std::nullopt},
        {0x02FD0200, "maincode", "M2.0", PatternData(0x4000, 23), true,
         SIM_RESOURCE_AT - SIM_MAIN_AT, std::nullopt},
        {0x03FC0100, "resource", "R2.0", PatternData(0x3000, 24), true,
         SIM_USERDATA_AT - SIM_RESOURCE_AT, std::nullopt},
        {0x04FB0100, "userdata", "U2.0", PatternData(0x800, 25), false, std::nullopt, std::nullopt},
    };
    return layout;
}

void WizardTest::SetUp() {
    // The Serial Port list shows the simulators of this test only (beside any real ports).
    const std::string runtime = dir_.File("runtime");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    runtimeDir_.emplace("XDG_RUNTIME_DIR", runtime);
    KeepSettingsIn(dir_.File("config"));
    person_ = std::make_unique<Person>();
}

// The wizard goes first, while the simulator it may be talking to and the person who answers its
// boxes are still there.
void WizardTest::TearDown() {
    sheet_.reset();
    sim_.reset();
    person_.reset();
    runtimeDir_.reset();
}

sim::SimOptions WizardTest::FastSim() {
    sim::SimOptions options;
    options.burnRateKiBps = 0;
    return options;
}

// The link and trace paths in the given options are overwritten, so that SimPortItem and Trace
// find this simulator. A failed ASSERT leaves only this function; the calling test runs on.
void WizardTest::StartSim(sim::SimOptions options) {
    simLink_ = SimulatorLinkFolder() + "/stbsim-wizard-test";
    tracePath_ = dir_.File("trace.txt");
    options.linkPath = simLink_;
    options.traceFile = tracePath_;
    sim_ = std::make_unique<sim::StbSim>(options);
    ASSERT_EQ(sim_->Open(), "");
    sim_->Start();
}

// The caller owns the simulator and must keep it for as long as its port is wanted. simLink_ stays
// as it was, so SimPortItem still means the main one. EXPECT is used because ASSERT cannot stand
// in a function that returns a value.
std::unique_ptr<sim::StbSim> WizardTest::StartSimNamed(const std::string& linkName) {
    sim::SimOptions options = FastSim();
    options.linkPath = SimulatorLinkFolder() + "/" + linkName;
    auto other = std::make_unique<sim::StbSim>(options);
    EXPECT_EQ(other->Open(), "");
    other->Start();
    return other;
}

void WizardTest::OpenWizard() {
    sheet_ = std::make_unique<WizardSheet>(QString::fromLatin1(SHEET_CAPTION), nullptr, 0);
    sheet_->Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet_.get()));
}

// A control of another kind gives an empty string, just as an empty label does.
std::string WizardTest::Text(WizardPage which, int id) {
    QWidget* control = Control(which, id);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text().toStdString();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text().toStdString();
    }
    if (auto* list = qobject_cast<QComboBox*>(control)) {
        return list->currentText().toStdString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text().toStdString();
    }
    return {};
}

// One letter per button in the order back, next, finish, cancel, upper case when enabled: with
// only Next and Cancel enabled the result is "bNfC".
std::string WizardTest::Buttons() {
    std::string summary;
    const std::pair<WizardButton, char> buttons[] = {{WizardButton::Back, 'b'},
                                                     {WizardButton::Next, 'n'},
                                                     {WizardButton::Finish, 'f'},
                                                     {WizardButton::Cancel, 'c'}};
    for (const auto& [button, letter] : buttons) {
        summary += Enabled(button) ? static_cast<char>(letter - 'a' + 'A') : letter;
    }
    return summary;
}

void WizardTest::Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    // A real event loop: it wakes for every posted event, where a sleeping poll would add its
    // slice to every effect a worker waits on.
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || timer.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    poll.start(EVENT_SLICE_MS);
    // A condition that already holds returns without entering the loop.
    if (!done()) {
        loop.exec();
    }
    // The condition is asked once more for the result, so it must be repeatable and stay true: one
    // that held only for a moment counts as a failure.
    return done();
}

std::string WizardTest::WriteImage(const ImageLayout& layout, const std::string& name) {
    const std::string path = dir_.File(name);
    image_ = WriteLayout(layout, path);
    return path;
}

void WizardTest::Browse(const std::string& path) {
    // The file is queued before the click, because the click may not return until the dialog is
    // closed, and a person with no file queued cancels it.
    person_->WillChooseFile(path);
    Click(Control(WizardPage::Setup, IDC_BROWSE));
}

void WizardTest::ChoosePort(int item) {
    static_cast<QComboBox*>(Control(WizardPage::Setup, IDC_PORT_LIST))->setCurrentIndex(item);
}

void WizardTest::ChooseType(const std::string& text) {
    auto* list = static_cast<QComboBox*>(Control(WizardPage::Setup, IDC_UPGRADE_TYPE_LIST));
    const int item = list->findText(QString::fromStdString(text));
    ASSERT_GE(item, 0) << text;
    list->setCurrentIndex(item);
}

int WizardTest::SimPortItem() {
    return PortItemOf(simLink_);
}

// The index serves as the item number in the Serial Port list, which relies on ports() and the
// list having the same order. The -1 for a missing device would clear the selection in ChoosePort.
int WizardTest::PortItemOf(const std::string& device) {
    const auto& ports = sheet_->setupPage().ports();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i].device == device) {
            return static_cast<int>(i);
        }
    }
    ADD_FAILURE() << "the Serial Port list does not show " << device;
    return -1;
}

void WizardTest::OpenPortList() {
    auto* list = static_cast<QComboBox*>(Control(WizardPage::Setup, IDC_PORT_LIST));
    list->showPopup();
    list->hidePopup();
}

// Expects the wizard open on its Setup page and the simulator started, since SimPortItem looks for
// the link that StartSim set.
void WizardTest::StartUpgrade(const std::string& typeText) {
    Browse(WriteImage(SuitedImageLayout()));
    ChooseType(typeText);
    ChoosePort(SimPortItem());
    Click(WizardButton::Next);
}

bool WizardTest::UpgradeUntilTheBurnFails(int timeoutMs) {
    // The cable is pulled when the burn page shows; the burn lasts half a minute, so that it is
    // still going then however late a crowded host shows the page.
    sim::SimOptions options = FastSim();
    options.burnRateKiBps = 2;
    StartSim(options);
    OpenWizard();
    burnCablePuller_ = std::make_unique<CablePuller>(sheet());
    // Installed before the upgrade starts, so that the page's first Show is not missed. Qt does
    // not take ownership of a filter, hence the member that keeps it alive.
    page(WizardPage::Burn).installEventFilter(burnCablePuller_.get());
    StartUpgrade("sn");
    return WaitUntil([&] { return ActivePage() == 2 && Shown(WizardPage::Burn, IDC_BURN_FAILED); },
                     timeoutMs);
}

// Unlike UpgradeUntilTheBurnFails, this starts no simulator: the test must have called StartSim
// first.
bool WizardTest::UpgradeUntilTheNextJobWait(int timeoutMs) {
    OpenWizard();
    StartUpgrade("sn");
    return WaitUntil([&] { return ActivePage() == 2 && Shown(WizardPage::Burn, IDC_BURN_STATUS); },
                     timeoutMs);
}

void WizardTest::StartDump(const std::string& output) {
    Click(Control(WizardPage::Setup, IDC_DUMP_MODE));
    // The path is set straight into the edit, so no file dialog opens and the person's queue is
    // untouched.
    static_cast<QLineEdit*>(Control(WizardPage::Setup, IDC_FILE_EDIT))
        ->setText(QString::fromStdString(output));
    ChoosePort(SimPortItem());
    Click(WizardButton::Next);
}

// Gives what has reached the file so far, and an empty string when the file cannot be opened.
std::string WizardTest::Trace() const {
    std::ifstream in(tracePath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace stb::test
