// The wizard's jobs leave their records like the command line's, under the wizard's name and
// with the SN text of the image Browse accepted; a record it cannot keep is said in a box that
// leaves the job's ending alone.
#include <unistd.h>
#include <QMessageBox>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "records/record_store.h"
#include "tests/ui/wizard_fixture.h"

namespace stb::test {
namespace {

constexpr int JOB_TIMEOUT_MS = 60000;

// The wizard takes its records file from the environment, as a person's session gives it.
class WizardRecordsTest : public WizardTest {
  protected:
    void SetUp() override {
        WizardTest::SetUp();
        setenv("STBFLASH_RECORDS", path_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("STBFLASH_RECORDS");
        WizardTest::TearDown();
    }

    TempDir records_;
    const std::string path_ = records_.File("jobs.sqlite");
};

TEST_F(WizardRecordsTest, AnUpgradeInTheWizardLeavesItsRecord) {
    StartSim();
    OpenWizard();
    StartUpgrade("sn");
    ASSERT_TRUE(
        WaitUntil([&] { return ActivePage() == 2 && !sheet().WorkerRunning(); }, JOB_TIMEOUT_MS));
    records::RecordStore store;
    std::vector<records::JobRecord> kept;
    ASSERT_TRUE(store.Open(path_).ok());
    ASSERT_TRUE(store.Find({}, kept).ok());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].program, "stbflash-wizard");
    EXPECT_EQ(kept[0].kind, "upgrade");
    EXPECT_EQ(kept[0].upgradeType, "sn");
    EXPECT_EQ(kept[0].imageSnText, sheet().state().choices.image.snText);
    EXPECT_NE(kept[0].imageSnText, "");
    EXPECT_TRUE(kept[0].succeeded) << kept[0].resultText;
}

// SIGTERM during the burn (logout, shutdown, kill): the wizard carries the burn to its end, checks
// the report, reboots the receiver and keeps the record, says once beside its pages that it ends
// then, and ends; a second SIGTERM changes nothing.
TEST_F(WizardRecordsTest, ASigtermDuringTheBurnEndsTheWizardOnceTheBurnHasEnded) {
    sim::SimOptions options = FastSim();
    options.burnRateKiBps = 128;  // a burn of seconds
    StartSim(options);
    OpenWizard();
    sheet().WatchEndingSignals();
    StartUpgrade("sn");
    ASSERT_TRUE(
        WaitUntil([&] { return ActivePage() == 2 && sheet().WorkerRunning(); }, JOB_TIMEOUT_MS));
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    const std::string said =
        "A receiver's flash is being burnt: the wizard ends when the burn has ended.";
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const QMessageBox* box : sheet().findChildren<QMessageBox*>()) {
                if (box->isVisible() && box->text().toStdString() == said) {
                    return true;
                }
            }
            return false;
        },
        JOB_TIMEOUT_MS));
    EXPECT_TRUE(sheet().isVisible());
    EXPECT_EQ(sim_->burnCount(), 0) << "the burn is still under way";
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return !sheet().isVisible(); }, JOB_TIMEOUT_MS));
    EXPECT_EQ(sim_->burnCount(), 1);
    EXPECT_NE(Trace().find("reboot"), std::string::npos) << "the receiver was rebooted";

    records::RecordStore store;
    std::vector<records::JobRecord> kept;
    ASSERT_TRUE(store.Open(path_).ok());
    ASSERT_TRUE(store.Find({}, kept).ok());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].succeeded) << kept[0].resultText;
    EXPECT_EQ(kept[0].verificationResult, "passed");
}

TEST_F(WizardRecordsTest, ARecordThatCannotBeKeptIsSaidBesideTheJobsSuccess) {
    std::ofstream(path_, std::ios::binary) << std::string(4096, '\x01');
    StartSim();
    OpenWizard();
    StartUpgrade("sn");
    QMessageBox* note = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto boxes = sheet().findChildren<QMessageBox*>();
            note = boxes.isEmpty() ? nullptr : boxes.front();
            return note != nullptr && note->isVisible();
        },
        JOB_TIMEOUT_MS));
    EXPECT_EQ(note->windowTitle().toStdString(),
              "stbflash-wizard");  // its own box: the program's name
    EXPECT_EQ(note->text().toStdString().rfind("Job record not kept: records file " + path_, 0), 0u)
        << note->text().toStdString();
    EXPECT_FALSE(note->isModal());
    ASSERT_TRUE(
        WaitUntil([&] { return Shown(WizardPage::Burn, IDC_BURN_SUCCESS); }, JOB_TIMEOUT_MS));
    EXPECT_TRUE(person_->boxes.empty()) << "the job's own boxes are unchanged";
}

}  // namespace
}  // namespace stb::test
