// The transfer and burn pages while real jobs run against a simulated receiver: the stage marks,
// the burn page's success, failed jobs, a dump, and Cancel at several moments.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <utility>

#include "tests/support/named_cases.h"
#include "tests/ui/wizard_fixture.h"
#include "ui/qt/side_pictures.h"
#include "ui/qt/wizard_app.h"
#include "ui/wizard/burn_page_logic.h"
#include "ui/wizard/failure_words.h"
#include "ui/wizard/job_page_lines.h"
#include "ui/wizard/wizard_texts.h"

namespace stb::test {
namespace {

constexpr int JOB_TIMEOUT_MS = 60000;
constexpr int CANCEL_END_MS = 1000;  // the program ends within a second of a cancel
constexpr int QUIET_CHECK_MS = 600;
constexpr int WORKER_END_MS = 1000;  // the line is aborted: every wait of the worker ends at once

using JobPagesTest = WizardTest;

int BarValue(PropertyPage& page, int id) {
    return static_cast<QProgressBar*>(page.Control(id))->value();
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the burn page's side picture shows the receiver's light as given.
bool BurnPictureLight(PropertyPage& burnPage, ReceiverLight light) {
    const QImage expected = SidePicture(IDB_BURN_PICTURE, light).toImage();
    for (QLabel* label : burnPage.findChildren<QLabel*>()) {
        if (!label->pixmap().isNull() && label->pixmap().toImage() == expected) {
            return true;
        }
    }
    return false;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(JobPagesTest, AnUpgradeEndsOnTheBurnPageWithTheSuccessTextAndNextAndFinishEnabled) {
    StartSim();
    OpenWizard();
    StartUpgrade("sn");
    EXPECT_EQ(ActivePage(), 1);
    ASSERT_TRUE(
        WaitUntil([&] { return ActivePage() == 2 && Shown(WizardPage::Burn, IDC_BURN_SUCCESS); },
                  JOB_TIMEOUT_MS))
        << Trace();
    // The success text comes first; the buttons follow it as separate steps of the worker, and
    // Cancel once the receiver has been rebooted and the wait for the next job begins.
    ASSERT_TRUE(WaitUntil([&] { return Buttons() == "bNFC"; }, JOB_TIMEOUT_MS)) << Buttons();
    EXPECT_EQ(ActivePage(), 2);
    EXPECT_FALSE(Shown(WizardPage::Burn, IDC_BURN_FAILED));
    EXPECT_TRUE(BurnPictureLight(page(WizardPage::Burn), ReceiverLight::Stage));
    EXPECT_EQ(BarValue(page(WizardPage::Burn), IDC_BURN_BAR), 100);
    EXPECT_EQ(Text(WizardPage::Burn, IDC_BURN_PERCENT), "100%");
    EXPECT_EQ(sim_->burnCount(), 1);
    // Our line says what the success rests on; the countdown says to swap the receiver.
    EXPECT_TRUE(Shown(WizardPage::Burn, IDC_SUCCESS_BASIS));
    EXPECT_EQ(Text(WizardPage::Burn, IDC_SUCCESS_BASIS),
              "Success rests on: receiver's report checked");
    EXPECT_TRUE(std::regex_match(
        Text(WizardPage::Burn, IDC_BURN_STATUS),
        std::regex("Swap the receiver \xE2\x80\x94 next one in 1[0-5] s; Finish ends")))
        << Text(WizardPage::Burn, IDC_BURN_STATUS);
    for (const int id : {IDC_TEST_PORT_DONE, IDC_COLLECT_INFO_DONE, IDC_TRANSFER_DONE}) {
        EXPECT_TRUE(Shown(WizardPage::Transfer, id)) << id;
    }
    EXPECT_EQ(Text(WizardPage::Transfer, IDC_TRANSFER_LABEL), "Start downloading");
    EXPECT_TRUE(person_->boxes.empty());
    // The reboot follows the burn: the receiver hears it while the wizard waits.
    ASSERT_TRUE(
        WaitUntil([&] { return Trace().find("CMD reboot") != std::string::npos; }, JOB_TIMEOUT_MS));
    EXPECT_EQ(ActivePage(), 2);
}

// After a burn the receiver calls good: a failed check of its report, or of the bytes read back,
// ends on the burn page with the failure text, the check's box and Back and Cancel.
struct FailedCheck {
    const char* name;
    bool wrongReport;
    bool readBack;
    const char* boxStart;
};

class FailedCheckTest : public WizardTest, public ::testing::WithParamInterface<FailedCheck> {};

TEST_P(FailedCheckTest, ShowsTheBurnFailureTextTheBoxAndBackAndCancel) {
    sim::SimOptions options = FastSim();
    options.flashFaults.wrongReportAfterBurn = GetParam().wrongReport;
    if (!GetParam().wrongReport) {
        options.flashFaults.badCells = {0x10200};  // inside the "sn" chunk
    }
    StartSim(options);
    OpenWizard();
    if (GetParam().readBack) {
        Click(Control(WizardPage::Setup, IDC_READ_BACK));
    }
    StartUpgrade("sn");
    ASSERT_TRUE(WaitUntil(
        [&] {
            return ActivePage() == 2 && Shown(WizardPage::Burn, IDC_BURN_FAILED) &&
                   Buttons() == "BnfC";
        },
        JOB_TIMEOUT_MS))
        << Trace();
    EXPECT_FALSE(Shown(WizardPage::Burn, IDC_BURN_SUCCESS));
    EXPECT_TRUE(Shown(WizardPage::Burn, IDC_BURN_NOTICE));
    ASSERT_EQ(person_->boxes.size(), 1u);
    EXPECT_EQ(person_->boxes[0].text.rfind(GetParam().boxStart, 0), 0u) << person_->boxes[0].text;
    EXPECT_EQ(person_->boxes[0].caption, "Error");
    EXPECT_EQ(Trace().find("CMD reboot"), std::string::npos);
    // Below the failure text: the receiver kept other bytes than it was sent.
    ASSERT_TRUE(
        WaitUntil([&] { return Shown(WizardPage::Burn, IDC_FAILURE_REASON); }, JOB_TIMEOUT_MS));
    EXPECT_EQ(Text(WizardPage::Burn, IDC_FAILURE_REASON),
              WizardFailureLine(FailureClass::FlashKeptOtherBytes));
    EXPECT_FALSE(Shown(WizardPage::Burn, IDC_BURN_STATUS));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, FailedCheckTest,
    ::testing::Values(FailedCheck{"WrongReport", true, false, "Check after burn failed: chunk "},
                      FailedCheck{"BadCellReadBack", false, true,
                                  "Read-back failed: the flash differs from the image at offset "
                                  "0x00010200 (1 byte differs)."}),
    [](const auto& info) { return std::string(info.param.name); });

// Why a job failed and what to try, on the line below the failure text of the page that shows
// it; the fixed failure texts stay, after a refusal before any data went out too.
struct FailureReason {
    const char* name;
    enum class Cause {
        NoPort,
        AdapterPulledMidTransfer,
        DroppedLine,
        OtherHardware,
        BurnFails,
        DumpOfAWrongLength
    } cause;
    FailureClass failure;
    WizardPage page;           // where the line shows
    bool transferFailedShown;  // "Transfer data failed." on the transfer page
    bool refused = false;      // before any data went out: the line says nothing was sent
};

class FailureReasonTest : public WizardTest, public ::testing::WithParamInterface<FailureReason> {
  protected:
    void Cause() {
        sim::SimOptions options = FastSim();
        switch (GetParam().cause) {
            case FailureReason::Cause::NoPort:
                OpenWizard();
                Browse(WriteImage(SuitedImageLayout()));
                ChoosePort(-1);
                Click(WizardButton::Next);
                return;
            case FailureReason::Cause::AdapterPulledMidTransfer:
                options.paceBaud = 115200;  // a transfer long enough to pull the receiver in it
                StartSim(options);
                OpenWizard();
                StartUpgrade("maincode");
                ASSERT_TRUE(WaitUntil(
                    [&] { return BarValue(page(WizardPage::Transfer), IDC_TRANSFER_BAR) > 0; },
                    JOB_TIMEOUT_MS))
                    << Trace();
                sim_.reset();  // its line goes with it, as a pulled adapter's does
                return;
            case FailureReason::Cause::DroppedLine:
                options.faults.dropReply = 1;  // every reply after the handshake is lost
                StartSim(options);
                OpenWizard();
                StartUpgrade("sn");
                return;
            case FailureReason::Cause::OtherHardware:
                options.factory.hardwareText = "9999ZZ HW.A";
                StartSim(options);
                OpenWizard();
                StartUpgrade("sn");
                return;
            case FailureReason::Cause::BurnFails:
                ASSERT_TRUE(UpgradeUntilTheBurnFails(JOB_TIMEOUT_MS)) << Trace();
                return;
            case FailureReason::Cause::DumpOfAWrongLength:
                options.announcedDumpLength = 0x401000;  // beyond the 2 MiB flash
                StartSim(options);
                OpenWizard();
                StartDump(dir_.File("dump.abs"));
                return;
        }
    }
};

using test::PrintTo;  // the cases print as their names

TEST_P(FailureReasonTest, TheLineBelowTheFailureTextSaysWhyAndWhatToTry) {
    Cause();
    if (HasFatalFailure()) {
        return;
    }
    const WizardPage where = GetParam().page;
    ASSERT_TRUE(
        WaitUntil([&] { return Shown(where, IDC_FAILURE_REASON) && Enabled(WizardButton::Back); },
                  JOB_TIMEOUT_MS))
        << Buttons() << " on page " << ActivePage() << "\n"
        << Trace();
    EXPECT_EQ(Text(where, IDC_FAILURE_REASON), GetParam().refused
                                                   ? WizardRefusalLine(GetParam().failure)
                                                   : WizardFailureLine(GetParam().failure));
    // A transfer stopped short keeps how far it got, but no rate and no time left.
    if (where == WizardPage::Transfer) {
        const std::string figures = Text(WizardPage::Transfer, IDC_TRANSFER_FIGURES);
        EXPECT_EQ(figures.find(" left"), std::string::npos) << figures;
        EXPECT_EQ(figures.find("/s"), std::string::npos) << figures;
    }
    const WizardPage other = where == WizardPage::Burn ? WizardPage::Transfer : WizardPage::Burn;
    EXPECT_FALSE(Shown(other, IDC_FAILURE_REASON));
    if (where == WizardPage::Transfer) {
        EXPECT_EQ(Shown(WizardPage::Transfer, IDC_TRANSFER_FAILED), GetParam().transferFailedShown);
    } else {
        EXPECT_TRUE(Shown(WizardPage::Burn, IDC_BURN_FAILED));
    }
    // The next job's activation takes the line away again.
    Click(WizardButton::Back);
    if (ActivePage() == 0) {
        Click(WizardButton::Next);
        EXPECT_FALSE(Shown(WizardPage::Transfer, IDC_FAILURE_REASON));
        EXPECT_EQ(Text(WizardPage::Transfer, IDC_FAILURE_REASON), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailureReasonTest,
    ::testing::Values(FailureReason{"NoPort", FailureReason::Cause::NoPort,
                                    FailureClass::PortNotOpened, WizardPage::Transfer, true},
                      FailureReason{"AdapterPulledMidTransfer",
                                    FailureReason::Cause::AdapterPulledMidTransfer,
                                    FailureClass::LineFailed, WizardPage::Transfer, true},
                      FailureReason{"DroppedLine", FailureReason::Cause::DroppedLine,
                                    FailureClass::LineFailed, WizardPage::Transfer, true},
                      FailureReason{"OtherHardwareIsARefusal", FailureReason::Cause::OtherHardware,
                                    FailureClass::OtherReceiver, WizardPage::Transfer, true, true},
                      FailureReason{"BurnFails", FailureReason::Cause::BurnFails,
                                    FailureClass::BurnFailed, WizardPage::Burn, true},
                      FailureReason{"DumpOfAWrongLength", FailureReason::Cause::DumpOfAWrongLength,
                                    FailureClass::WrongDumpLength, WizardPage::Transfer, false}),
    test::CaseName());

// Each class has a line, and it fits the one line each page has for it, below the failure texts.
TEST_F(JobPagesTest, EveryFailureLineFitsItsPlaceBelowTheFailureText) {
    OpenWizard();
    for (const auto& [which, textId] : {std::pair{WizardPage::Transfer, IDC_TRANSFER_FAILED},
                                        std::pair{WizardPage::Burn, IDC_BURN_FAILED}}) {
        const QWidget* line = Control(which, IDC_FAILURE_REASON);
        ASSERT_NE(line, nullptr);
        EXPECT_GE(line->geometry().top(), Control(which, textId)->geometry().bottom());
        EXPECT_LE(line->geometry().bottom(), page(which).templateSize().height());
        EXPECT_LE(line->geometry().right(), page(which).templateSize().width());
        const QFontMetrics metrics(line->font());
        for (const FailureClass failure : ALL_FAILURE_CLASSES) {
            // Every class has its words, but a cancel, which closes the wizard.
            EXPECT_EQ(WizardFailureLine(failure).empty(), failure == FailureClass::Cancelled)
                << static_cast<int>(failure);
            const QString text = QString::fromStdString(WizardFailureLine(failure));
            EXPECT_LE(metrics.horizontalAdvance(text), line->width()) << text.toStdString();
            const QString refusal = QString::fromStdString(WizardRefusalLine(failure));
            EXPECT_LE(metrics.horizontalAdvance(refusal), line->width()) << refusal.toStdString();
        }
        // Each class a refusal before any data went out can have says so on its line.
        for (const FailureClass failure :
             {FailureClass::AnsweredNo, FailureClass::ChunkListDiffers,
              FailureClass::OlderBootLoader, FailureClass::OtherReceiver,
              FailureClass::DamagedImage, FailureClass::UnreadableImage}) {
            EXPECT_EQ(WizardRefusalLine(failure).rfind("Nothing sent", 0), 0u)
                << WizardRefusalLine(failure);
        }
    }
}

// Our lines beside the pages' texts, at their longest, fit the line each has.
TEST_F(JobPagesTest, EveryOwnLineFitsItsPlace) {
    OpenWizard();
    // A dump's name of digits, the widest of its usual characters, at the longest it is shown.
    const std::string longName(DUMP_NAME_MAX_CHARS + 10, '0');
    struct Line {
        WizardPage page;
        int id;
        std::string text;
    };
    SuccessBasis reportChecked;
    reportChecked.Finished(JobStage::ReportCheck);
    SuccessBasis readBack;
    readBack.Finished(JobStage::ReadBack);
    for (const Line& line :
         {Line{WizardPage::Transfer, IDC_FAILURE_REASON, WaitingForReceiverText(200)},
          Line{WizardPage::Transfer, IDC_FAILURE_REASON,
               DumpSavedText("/a/folder/" + longName + ".abs", 1023 * 1024 + 1000)},
          Line{WizardPage::Burn, IDC_BURN_STATUS, NextJobCountdownText(15)},
          Line{WizardPage::Burn, IDC_SUCCESS_BASIS, SuccessBasisText(reportChecked)},
          Line{WizardPage::Burn, IDC_SUCCESS_BASIS, SuccessBasisText(readBack)}}) {
        const QWidget* control = Control(line.page, line.id);
        ASSERT_NE(control, nullptr) << line.id;
        EXPECT_LE(control->geometry().right(), page(line.page).templateSize().width());
        const QString text = QString::fromStdString(line.text);
        EXPECT_LE(QFontMetrics(control->font()).horizontalAdvance(text), control->width())
            << line.text;
    }
    // Between the burn page's bar and its success text, so neither moves.
    const QRect basis = Control(WizardPage::Burn, IDC_SUCCESS_BASIS)->geometry();
    EXPECT_GE(basis.top(), Control(WizardPage::Burn, IDC_BURN_BAR)->geometry().bottom());
    EXPECT_GE(basis.top(), Control(WizardPage::Burn, IDC_BURN_PERCENT)->geometry().bottom());
    EXPECT_LE(basis.bottom(), Control(WizardPage::Burn, IDC_BURN_SUCCESS)->geometry().top());
}

TEST(DumpSavedTextTest, NamesTheFileWithoutItsFolderAndShortensALongNameInTheMiddle) {
    EXPECT_EQ(DumpSavedText("/bench/flash.abs", 3000), "Saved as flash.abs, 2.9 KiB");
    const std::string shortened =
        DumpSavedText("/bench/receiver-7726K1-from-bay-three-monday.abs", 2097152);
    EXPECT_EQ(shortened, "Saved as receiver-\xE2\x80\xA6monday.abs, 2.0 MiB");
    // Cut between characters, never inside one: 24 two-byte letters and ".abs".
    std::string letters;
    for (int k = 0; k < 24; ++k) {
        letters += "\xC3\xA9";
    }
    const std::string head = letters.substr(0, 9 * 2);
    const std::string tail = letters.substr(0, 6 * 2) + ".abs";
    EXPECT_EQ(DumpSavedText("/b/" + letters + ".abs", 100),
              "Saved as " + head + "\xE2\x80\xA6" + tail + ", 100 B");
}

// After a good burn with the receiver left on the bench, Next starts the next job at once: the
// box that the technician has not switched on yet answers nothing, and our line says so and
// counts the handshake's time down until it answers.
TEST_F(JobPagesTest, AReceiverNotYetOnIsWaitedForOnOurLineWithTheTimeLeft) {
    sim::SimOptions options = FastSim();
    options.nextBoxAfterMs = JOB_TIMEOUT_MS;  // switched on by the test
    StartSim(options);
    ASSERT_TRUE(UpgradeUntilTheNextJobWait(JOB_TIMEOUT_MS)) << Trace();
    Click(WizardButton::Next);
    ASSERT_EQ(ActivePage(), 1);
    const std::regex waiting(
        "Waiting for the receiver \xE2\x80\x94 switch it on now \\(([0-9]+) s\\)");
    std::smatch seconds;
    std::string first;
    ASSERT_TRUE(WaitUntil(
        [&] {
            first = Text(WizardPage::Transfer, IDC_FAILURE_REASON);
            return Shown(WizardPage::Transfer, IDC_FAILURE_REASON) &&
                   std::regex_match(first, seconds, waiting);
        },
        JOB_TIMEOUT_MS))
        << first;
    const int firstSeconds = std::stoi(seconds[1]);
    EXPECT_LE(firstSeconds, 30);
    EXPECT_GE(firstSeconds, 20);
    EXPECT_TRUE(Shown(WizardPage::Transfer, IDC_TEST_PORT_LABEL));
    EXPECT_FALSE(Shown(WizardPage::Transfer, IDC_TRANSFER_FAILED));
    // It counts down.
    std::string later;
    ASSERT_TRUE(WaitUntil(
        [&] {
            later = Text(WizardPage::Transfer, IDC_FAILURE_REASON);
            return std::regex_match(later, seconds, waiting) &&
                   std::stoi(seconds[1]) < firstSeconds;
        },
        JOB_TIMEOUT_MS))
        << later;
    sim_->SwitchNextBoxOn();
    ASSERT_TRUE(
        WaitUntil([&] { return Shown(WizardPage::Transfer, IDC_TEST_PORT_DONE); }, JOB_TIMEOUT_MS))
        << Trace();
    EXPECT_FALSE(Shown(WizardPage::Transfer, IDC_FAILURE_REASON)) << "the wait is over";
    ASSERT_TRUE(WaitUntil([&] { return sim_->burnCount() == 2; }, JOB_TIMEOUT_MS)) << Trace();
}

// A read-back success rests on the bytes read back.
TEST_F(JobPagesTest, AReadBackSuccessSaysItRestsOnTheBytesReadBack) {
    StartSim();
    OpenWizard();
    Click(Control(WizardPage::Setup, IDC_READ_BACK));
    StartUpgrade("sn");
    ASSERT_TRUE(
        WaitUntil([&] { return ActivePage() == 2 && Shown(WizardPage::Burn, IDC_SUCCESS_BASIS); },
                  JOB_TIMEOUT_MS))
        << Trace();
    EXPECT_EQ(Text(WizardPage::Burn, IDC_SUCCESS_BASIS),
              "Success rests on: read back byte for byte");
    EXPECT_TRUE(Shown(WizardPage::Burn, IDC_BURN_SUCCESS));
    // The next job's burn page starts without it.
    ASSERT_TRUE(
        WaitUntil([&] { return Shown(WizardPage::Burn, IDC_BURN_STATUS); }, JOB_TIMEOUT_MS));
    Click(WizardButton::Next);
    ASSERT_EQ(ActivePage(), 1);
    ASSERT_TRUE(WaitUntil([&] { return ActivePage() == 2; }, JOB_TIMEOUT_MS)) << Trace();
    EXPECT_FALSE(Shown(WizardPage::Burn, IDC_SUCCESS_BASIS));
}

// The image was replaced on disk after Browse: the job refuses it, and the setup page no longer
// shows the SN text and Upgrade Type list of the image it checked before.
TEST_F(JobPagesTest, AnImageTheJobRefusesIsNoLongerShownOnTheSetupPage) {
    StartSim();
    OpenWizard();
    const std::string path = WriteImage(SuitedImageLayout());
    Browse(path);
    ASSERT_NE(Text(WizardPage::Setup, IDC_SN_TEXT), "");
    ChooseType("sn");
    ChoosePort(SimPortItem());
    ImageLayout other = SuitedImageLayout();
    other.chunks[1].version = "7726K1 HW.Z";
    WriteImage(other);
    Click(WizardButton::Next);
    ASSERT_TRUE(WaitUntil([&] { return Buttons() == "BnfC"; }, JOB_TIMEOUT_MS)) << Buttons();
    ASSERT_EQ(person_->boxes.size(), 1u);
    EXPECT_EQ(sim_->burnCount(), 0);
    Click(WizardButton::Back);
    ASSERT_EQ(ActivePage(), 0);
    EXPECT_EQ(Text(WizardPage::Setup, IDC_SN_TEXT), "");
    EXPECT_EQ(static_cast<QComboBox*>(Control(WizardPage::Setup, IDC_UPGRADE_TYPE_LIST))->count(),
              0);
    // Next asks for a file again, as after a refusal by Browse.
    Click(WizardButton::Next);
    ASSERT_EQ(person_->boxes.size(), 2u);
    EXPECT_EQ(person_->boxes[1].text, "Please enter file!");
}

TEST_F(JobPagesTest, AFailedBurnTurnsTheReceiversLightOnTheSidePictureRed) {
    ASSERT_TRUE(UpgradeUntilTheBurnFails(JOB_TIMEOUT_MS)) << Trace();
    EXPECT_TRUE(BurnPictureLight(page(WizardPage::Burn), ReceiverLight::Failed));
    ASSERT_TRUE(WaitUntil([&] { return Buttons() == "BnfC"; }, JOB_TIMEOUT_MS)) << Buttons();
}

TEST_F(JobPagesTest, AJobWithoutAPortShowsTheFailureTextAndBackReturnsToTheSetupPage) {
    OpenWizard();
    const std::string path = WriteImage(SuitedImageLayout());
    Browse(path);
    ChoosePort(-1);
    Click(WizardButton::Next);
    ASSERT_TRUE(WaitUntil([&] { return Shown(WizardPage::Transfer, IDC_TRANSFER_FAILED); },
                          JOB_TIMEOUT_MS));
    ASSERT_EQ(person_->boxes.size(), 1u);
    EXPECT_EQ(person_->boxes[0].text, "Can not open serial port!");
    EXPECT_EQ(person_->boxes[0].caption, "Error");
    EXPECT_EQ(person_->boxes[0].icon, QMessageBox::NoIcon);
    EXPECT_FALSE(person_->boxes[0].details.empty()) << "the system's reason rides along";
    ASSERT_TRUE(WaitUntil([&] { return Buttons() == "BnfC"; }, JOB_TIMEOUT_MS)) << Buttons();
    EXPECT_FALSE(Shown(WizardPage::Transfer, IDC_TEST_PORT_LABEL));

    Click(WizardButton::Back);
    EXPECT_EQ(ActivePage(), 0);
    EXPECT_EQ(Buttons(), "bNfC");
    EXPECT_EQ(Text(WizardPage::Setup, IDC_FILE_EDIT), path);
}

TEST_F(JobPagesTest, AnImageForAnotherReceiverEndsTheJobWithTheApplicationsBoxAndTheRefusal) {
    sim::SimOptions options = FastSim();
    options.factory.loaderText = "X9999 BL 1.03";
    StartSim(options);
    OpenWizard();
    StartUpgrade("sn");
    ASSERT_TRUE(
        WaitUntil([&] { return Shown(WizardPage::Transfer, IDC_FAILURE_REASON); }, JOB_TIMEOUT_MS));
    // Refused before any data went out: the failure text stays, and the line below it says
    // that nothing was sent.
    EXPECT_TRUE(Shown(WizardPage::Transfer, IDC_TRANSFER_FAILED));
    EXPECT_EQ(Text(WizardPage::Transfer, IDC_FAILURE_REASON),
              WizardRefusalLine(FailureClass::OtherReceiver));
    EXPECT_EQ(Text(WizardPage::Transfer, IDC_FAILURE_REASON).rfind("Nothing sent", 0), 0u);
    ASSERT_EQ(person_->boxes.size(), 1u);
    EXPECT_EQ(person_->boxes[0].text, "This tool only for 7726K STB!") << person_->boxes[0].details;
    EXPECT_EQ(person_->boxes[0].caption, "stbflash-wizard");
    EXPECT_EQ(person_->boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(Shown(WizardPage::Transfer, IDC_TEST_PORT_DONE));
    ASSERT_TRUE(WaitUntil([&] { return Buttons() == "BnfC"; }, JOB_TIMEOUT_MS)) << Buttons();
    EXPECT_EQ(sim_->burnCount(), 0);
}

TEST_F(JobPagesTest, ASingleChunkIntoAnotherLayoutAsksTheQuestionAndNoRefusesTheJob) {
    StartSim();
    OpenWizard();
    ImageLayout layout = SuitedImageLayout();
    layout.chunks[2].nextOffset = 0x80000;  // maincode shorter than the receiver's
    layout.chunks[3].nextOffset = 0x100000;
    Browse(WriteImage(layout));
    ChooseType("maincode");
    ChoosePort(SimPortItem());
    person_->WillAnswer(false);
    Click(WizardButton::Next);
    ASSERT_TRUE(
        WaitUntil([&] { return Shown(WizardPage::Transfer, IDC_FAILURE_REASON); }, JOB_TIMEOUT_MS));
    EXPECT_TRUE(Shown(WizardPage::Transfer, IDC_TRANSFER_FAILED));
    EXPECT_EQ(Text(WizardPage::Transfer, IDC_FAILURE_REASON),
              WizardRefusalLine(FailureClass::AnsweredNo));
    EXPECT_EQ(Text(WizardPage::Transfer, IDC_FAILURE_REASON).rfind("Nothing sent", 0), 0u)
        << "nothing was sent";
    ASSERT_EQ(person_->boxes.size(), 1u);
    EXPECT_TRUE(person_->boxes[0].yesNo);
    EXPECT_EQ(person_->boxes[0].caption, "stbflash-wizard");
    EXPECT_EQ(person_->boxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(person_->boxes[0].text,
              "Block list not match, upgrade all code is suggested.\nAre you sure to continue?");
}

TEST_F(JobPagesTest, ADumpEndsAtAFullBarWithFinishAndBackAndFinishSendsNothing) {
    StartSim();
    OpenWizard();
    const std::string output = dir_.File("dump.abs");
    StartDump(output);
    EXPECT_EQ(ActivePage(), 1);
    ASSERT_TRUE(
        WaitUntil([&] { return Shown(WizardPage::Transfer, IDC_TRANSFER_DONE); }, JOB_TIMEOUT_MS))
        << Trace();
    ASSERT_TRUE(WaitUntil([&] { return Buttons() == "BnFc"; }, JOB_TIMEOUT_MS)) << Buttons();
    EXPECT_EQ(Text(WizardPage::Transfer, IDC_TRANSFER_LABEL), "Start Dumping Flash");
    EXPECT_EQ(Text(WizardPage::Transfer, IDC_TRANSFER_DONE), "Finished");
    EXPECT_EQ(BarValue(page(WizardPage::Transfer), IDC_TRANSFER_BAR), 100);
    EXPECT_EQ(Text(WizardPage::Transfer, IDC_TRANSFER_PERCENT), "100%");
    // The line under the bar has the bytes as a download's has; our line says where they went.
    EXPECT_EQ(Text(WizardPage::Transfer, IDC_TRANSFER_FIGURES).rfind("2.0 MiB of 2.0 MiB", 0), 0u)
        << Text(WizardPage::Transfer, IDC_TRANSFER_FIGURES);
    EXPECT_TRUE(Shown(WizardPage::Transfer, IDC_FAILURE_REASON));
    EXPECT_EQ(Text(WizardPage::Transfer, IDC_FAILURE_REASON), "Saved as dump.abs, 2.0 MiB");
    ASSERT_TRUE(WaitUntil([&] { return !sheet().WorkerRunning(); }, JOB_TIMEOUT_MS));
    EXPECT_EQ(ReadAll(output), sim_->Flash());

    const std::string before = Trace();
    Click(WizardButton::Finish);
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_EQ(sheet().result(), QDialog::Accepted);
    QTest::qWait(QUIET_CHECK_MS);
    EXPECT_EQ(Trace(), before);
}

TEST_F(JobPagesTest, ActivatingTheTransferPageAgainHidesWhatTheLastJobShowed) {
    OpenWizard();
    Browse(WriteImage(SuitedImageLayout()));
    ChoosePort(-1);
    Click(WizardButton::Next);
    ASSERT_TRUE(WaitUntil([&] { return Buttons() == "BnfC"; }, JOB_TIMEOUT_MS));
    Click(WizardButton::Back);
    Click(WizardButton::Next);
    EXPECT_EQ(ActivePage(), 1);
    EXPECT_EQ(Buttons(), "bnfC");
    for (const int id :
         {IDC_TEST_PORT_LABEL, IDC_TEST_PORT_DONE, IDC_COLLECT_INFO_LABEL, IDC_COLLECT_INFO_DONE,
          IDC_TRANSFER_LABEL, IDC_TRANSFER_DONE, IDC_TRANSFER_BAR, IDC_TRANSFER_PERCENT,
          IDC_BURN_WARNING, IDC_TRANSFER_FAILED}) {
        EXPECT_FALSE(Shown(WizardPage::Transfer, id)) << id;
    }
    ASSERT_TRUE(WaitUntil([&] { return Buttons() == "BnfC"; }, JOB_TIMEOUT_MS));
    EXPECT_EQ(person_->boxes.size(), 2u) << "one job per activation";
}

TEST_F(JobPagesTest, TheModeInForceAtTheSecondVisitDecidesWhichJobRuns) {
    OpenWizard();
    Browse(WriteImage(SuitedImageLayout()));
    ChoosePort(-1);
    Click(WizardButton::Next);
    ASSERT_TRUE(WaitUntil([&] { return Buttons() == "BnfC"; }, JOB_TIMEOUT_MS));
    EXPECT_TRUE(Shown(WizardPage::Transfer, IDC_TRANSFER_FAILED)) << "the upgrade's failure";
    Click(WizardButton::Back);
    Click(Control(WizardPage::Setup, IDC_DUMP_MODE));
    static_cast<QLineEdit*>(Control(WizardPage::Setup, IDC_FILE_EDIT))
        ->setText(QString::fromStdString(dir_.File("dump.abs")));
    ChoosePort(-1);
    Click(WizardButton::Next);
    // The dump's failure path: Back only, and no failure text.
    ASSERT_TRUE(WaitUntil([&] { return Buttons() == "Bnfc"; }, JOB_TIMEOUT_MS)) << Buttons();
    EXPECT_FALSE(Shown(WizardPage::Transfer, IDC_TRANSFER_FAILED));
}

TEST_F(JobPagesTest, MakingTheCurrentPageCurrentAgainDoesNotActivateItTwice) {
    OpenWizard();
    Browse(WriteImage(SuitedImageLayout()));
    ChoosePort(-1);
    Click(WizardButton::Next);
    ASSERT_TRUE(WaitUntil([&] { return Buttons() == "BnfC"; }, JOB_TIMEOUT_MS));
    // As a download's end does while Next has already made the page current.
    sheet().SetActivePage(static_cast<int>(WizardPage::Transfer));
    QTest::qWait(QUIET_CHECK_MS);
    EXPECT_EQ(Buttons(), "BnfC");
    EXPECT_TRUE(Shown(WizardPage::Transfer, IDC_TRANSFER_FAILED));
    EXPECT_EQ(person_->boxes.size(), 1u) << "no second job";
}

// Cancel at a moment of the job: the wizard closes, the worker ends within a second, a packet
// receiver in the middle of a transfer or dump hears the abort and no new command afterwards.
struct CancelMoment {
    const char* name;
    bool dump;
    bool midTransfer;  // false: at once after Next
};

class CancelTest : public WizardTest, public ::testing::WithParamInterface<CancelMoment> {};

TEST_P(CancelTest, ClosesTheWizardAndTheReceiverHearsNothingMore) {
    sim::SimOptions options = FastSim();
    options.paceBaud = 115200;  // slow enough to cancel in the middle
    StartSim(options);
    OpenWizard();
    if (GetParam().dump) {
        StartDump(dir_.File("dump.abs"));
    } else {
        StartUpgrade("maincode");
    }
    if (GetParam().midTransfer) {
        ASSERT_TRUE(
            WaitUntil([&] { return BarValue(page(WizardPage::Transfer), IDC_TRANSFER_BAR) > 0; },
                      JOB_TIMEOUT_MS))
            << Trace();
    }
    Click(WizardButton::Cancel);
    const auto cancelled = std::chrono::steady_clock::now();
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_EQ(sheet().result(), QDialog::Rejected);
    // The program does not wait for it (it ends around a worker still stopping); here the
    // worker must end by itself through its failure path without touching a window.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled,
              std::chrono::milliseconds(CANCEL_END_MS));
    EXPECT_TRUE(WaitUntil([&] { return sheet().StopWorker(0); }, WORKER_END_MS));
    // Bytes already on their way may still arrive; no new command does.
    QTest::qWait(QUIET_CHECK_MS);
    const std::size_t commands = Count(Trace(), " CMD ");
    QTest::qWait(QUIET_CHECK_MS);
    EXPECT_EQ(Count(Trace(), " CMD "), commands);
    EXPECT_EQ(Count(Trace(), "CMD burn"), 0u);
    EXPECT_EQ(Count(Trace(), "CMD reboot"), 0u);
    // A packet receiver in the middle of a transfer or dump is told to stop. "At once" may still
    // find the worker past its command on a slow host; then that transfer is stopped too.
    const bool begun = Count(Trace(), "CMD dump ") + Count(Trace(), "CMD transfer ") > 0;
    EXPECT_TRUE(begun || !GetParam().midTransfer) << Trace();
    EXPECT_EQ(Count(Trace(), "host aborted"), begun ? 1u : 0u) << Trace();
}

INSTANTIATE_TEST_SUITE_P(Moments, CancelTest,
                         ::testing::Values(CancelMoment{"UpgradeJustStarted", false, false},
                                           CancelMoment{"UpgradeMidTransfer", false, true},
                                           CancelMoment{"DumpJustStarted", true, false},
                                           CancelMoment{"DumpMidTransfer", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the buttons, Escape and the window's close do while the burn page waits for the next job
// after a good burn: the receiver has been rebooted already, so nothing more is sent.
struct WaitAction {
    const char* name;
    enum class Press { Finish, Cancel, Escape, CloseWindow, Next } press;
    bool closes;     // false: the next job starts at once
    int result = 0;  // the sheet's result when it closes
};

using test::PrintTo;  // the cases print as their names

class NextJobWaitTest : public WizardTest, public ::testing::WithParamInterface<WaitAction> {};

TEST_P(NextJobWaitTest, ActsAtOnce) {
    StartSim();
    ASSERT_TRUE(UpgradeUntilTheNextJobWait(JOB_TIMEOUT_MS)) << Trace();
    EXPECT_EQ(Buttons(), "bNFC");
    EXPECT_EQ(Count(Trace(), "CMD reboot"), 1u);
    switch (GetParam().press) {
        case WaitAction::Press::Finish:
            Click(WizardButton::Finish);
            break;
        case WaitAction::Press::Cancel:
            Click(WizardButton::Cancel);
            break;
        case WaitAction::Press::Escape:
            QTest::keyClick(&sheet(), Qt::Key_Escape);
            break;
        case WaitAction::Press::CloseWindow:
            sheet().close();
            break;
        case WaitAction::Press::Next:
            Click(WizardButton::Next);
            break;
    }
    if (!GetParam().closes) {
        EXPECT_EQ(ActivePage(), 1);
        ASSERT_TRUE(WaitUntil([&] { return sim_->burnCount() == 2; }, JOB_TIMEOUT_MS)) << Trace();
        return;
    }
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_EQ(sheet().result(), GetParam().result);
    QTest::qWait(QUIET_CHECK_MS);
    EXPECT_EQ(Count(Trace(), "CMD reboot"), 1u) << "the receiver is not rebooted again";
    EXPECT_EQ(sim_->burnCount(), 1);
    EXPECT_FALSE(sheet().WorkerRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Presses, NextJobWaitTest,
    ::testing::Values(WaitAction{"Finish", WaitAction::Press::Finish, true, QDialog::Accepted},
                      WaitAction{"Cancel", WaitAction::Press::Cancel, true, QDialog::Rejected},
                      WaitAction{"Escape", WaitAction::Press::Escape, true, QDialog::Rejected},
                      WaitAction{"TheWindowsClose", WaitAction::Press::CloseWindow, true,
                                 QDialog::Rejected},
                      WaitAction{"NextStartsTheNextJob", WaitAction::Press::Next, false}),
    test::CaseName());

TEST_F(JobPagesTest, TheLineBelowTheTransferBarEndsWithEveryByteOfTheDownloadSent) {
    StartSim();
    OpenWizard();
    StartUpgrade("sn");
    ASSERT_TRUE(
        WaitUntil([&] { return Shown(WizardPage::Transfer, IDC_TRANSFER_DONE); }, JOB_TIMEOUT_MS))
        << Trace();
    EXPECT_TRUE(Shown(WizardPage::Transfer, IDC_TRANSFER_FIGURES));
    // "<done> of <whole>[, <rate>]": at the end the bytes done are the whole.
    const std::string figures = Text(WizardPage::Transfer, IDC_TRANSFER_FIGURES);
    const std::string bytes = figures.substr(0, figures.find(", "));
    const std::size_t of = bytes.find(" of ");
    ASSERT_NE(of, std::string::npos) << figures;
    EXPECT_EQ(bytes.substr(0, of), bytes.substr(of + 4)) << figures;
    EXPECT_EQ(figures.find(" left"), std::string::npos) << "nothing is left at the end";
    // Between the bar and the texts below it, which keep their places.
    const PropertyPage& transfer = page(WizardPage::Transfer);
    EXPECT_EQ(Control(WizardPage::Transfer, IDC_TRANSFER_FIGURES)->geometry(),
              transfer.units().ToPixels({125, 92, 155, 8}));
    EXPECT_EQ(Control(WizardPage::Transfer, IDC_TRANSFER_BAR)->geometry(),
              transfer.units().ToPixels({125, 81, 127, 11}));
    EXPECT_EQ(Control(WizardPage::Transfer, IDC_BURN_WARNING)->geometry(),
              transfer.units().ToPixels({126, 100, 159, 50}));
}

TEST_F(JobPagesTest, CancelOnTheSetupPageClosesTheWizardAtOnce) {
    OpenWizard();
    Click(WizardButton::Cancel);
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_EQ(sheet().result(), QDialog::Rejected);
}

// Runs a function once the watched widget has been shown and the call that showed it is over
// (a page's activation has set its buttons by then).
class AfterShown : public QObject {
  public:
    explicit AfterShown(std::function<void()> then) : then_(std::move(then)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            QTimer::singleShot(0, this, then_);
        }
        return false;
    }

  private:
    std::function<void()> then_;
};

TEST_F(JobPagesTest, TheWindowsCloseIsIgnoredWhileCancelIsDisabled) {
    // The close and Escape come as the burn page takes over, during a burn of some seconds: a
    // check from the test's own wait could come after the burn, once Cancel is back.
    sim::SimOptions options = FastSim();
    options.burnRateKiBps = 400;  // about 4 s for the 1.6 MiB this image burns
    StartSim(options);
    OpenWizard();
    std::optional<std::string> buttonsAtClose;
    AfterShown closer([&] {
        buttonsAtClose = Buttons();
        sheet().close();
        QTest::keyClick(&sheet(), Qt::Key_Escape);
    });
    page(WizardPage::Burn).installEventFilter(&closer);
    StartUpgrade("sn");
    ASSERT_TRUE(WaitUntil([&] { return buttonsAtClose.has_value(); }, JOB_TIMEOUT_MS))
        << "page " << ActivePage() << ", buttons " << Buttons() << "\n"
        << Trace();
    EXPECT_EQ(*buttonsAtClose, "bnfc");
    EXPECT_TRUE(sheet().isVisible());
    ASSERT_TRUE(
        WaitUntil([&] { return ActivePage() == 2 && Shown(WizardPage::Burn, IDC_BURN_SUCCESS); },
                  JOB_TIMEOUT_MS))
        << "page " << ActivePage() << ", buttons " << Buttons() << "\n"
        << Trace();
    EXPECT_TRUE(sheet().isVisible());
    EXPECT_EQ(Count(Trace(), "host aborted"), 0u);
    EXPECT_EQ(sim_->burnCount(), 1);
}

// The program itself: from the Cancel click mid-download to the end of the process.
TEST_F(JobPagesTest, TheProgramEndsWithinASecondOfACancelMidDownload) {
    sim::SimOptions options = FastSim();
    options.paceBaud = 115200;
    StartSim(options);
    const std::string image = WriteImage(SuitedImageLayout());
    const std::string command =
        std::string(WIZARD_CANCEL_PROBE) + " '" + image + "' '" + simLink_ + "'";
    FILE* probe = popen(command.c_str(), "r");
    ASSERT_NE(probe, nullptr);
    char line[64] = {};
    const bool cancelled = std::fgets(line, sizeof line, probe) != nullptr;
    const auto cancelAt = std::chrono::steady_clock::now();
    char rest[64];
    while (std::fgets(rest, sizeof rest, probe) != nullptr) {
    }
    const int status = pclose(probe);
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(cancelled) << Trace();
    EXPECT_STREQ(line, "cancel\n");
    EXPECT_EQ(status, 0);
    EXPECT_LT(ended - cancelAt, std::chrono::milliseconds(CANCEL_END_MS));
    const std::size_t commands = Count(Trace(), " CMD ");
    QTest::qWait(QUIET_CHECK_MS);
    EXPECT_EQ(Count(Trace(), " CMD "), commands);
    EXPECT_EQ(Count(Trace(), "CMD burn"), 0u);
    EXPECT_EQ(Count(Trace(), "host aborted"), 1u) << Trace();
}

}  // namespace
}  // namespace stb::test
