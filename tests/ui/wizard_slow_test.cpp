// The burn page's long waits: 15 s after a good burn before the next job, counted down on the
// page (what its buttons do meanwhile is in job_pages_test), and 8 s after Back from a failed
// burn, during which input is discarded. The window keeps painting through both.
#include <QEvent>
#include <QTest>
#include <chrono>

#include "link/serial_port.h"
#include "tests/ui/wizard_fixture.h"
#include "ui/qt/input_hold.h"
#include "ui/wizard/burn_page_logic.h"

namespace stb::test {
namespace {

constexpr int JOB_TIMEOUT_MS = 60000;
constexpr int WAIT_SLACK_MS = 5000;
constexpr int INPUT_AFTER_MS = 1000;

using Clock = std::chrono::steady_clock;

class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
    int paints = 0;
};

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

using BurnWaitTest = WizardTest;

TEST_F(BurnWaitTest, AfterAGoodBurnTheNextJobStartsFifteenSecondsLaterAndThePageCountsDown) {
    StartSim();
    OpenWizard();
    StartUpgrade("sn");
    ASSERT_TRUE(
        WaitUntil([&] { return ActivePage() == 2 && Shown(WizardPage::Burn, IDC_BURN_SUCCESS); },
                  JOB_TIMEOUT_MS));
    ASSERT_TRUE(
        WaitUntil([&] { return Shown(WizardPage::Burn, IDC_BURN_STATUS); }, JOB_TIMEOUT_MS));
    const auto waitBegan = Clock::now();
    EXPECT_FALSE(InputHeld()) << "the buttons act during the wait";
    EXPECT_EQ(Buttons(), "bNFC");
    // The whole wait, or a second less on a host too slow to look at once; then a second less.
    const std::string first = Text(WizardPage::Burn, IDC_BURN_STATUS);
    EXPECT_TRUE(first == NextJobCountdownText(NEXT_JOB_WAIT_MS / 1000) ||
                first == NextJobCountdownText(NEXT_JOB_WAIT_MS / 1000 - 1))
        << first;
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Text(WizardPage::Burn, IDC_BURN_STATUS) ==
                   NextJobCountdownText(NEXT_JOB_WAIT_MS / 1000 - 2);
        },
        WAIT_SLACK_MS + 2000))
        << Text(WizardPage::Burn, IDC_BURN_STATUS);
    PaintCounter counter;
    page(WizardPage::Burn).installEventFilter(&counter);
    page(WizardPage::Burn).update();
    QTest::qWait(INPUT_AFTER_MS);
    EXPECT_GT(counter.paints, 0) << "the window keeps painting";
    EXPECT_EQ(ActivePage(), 2);

    ASSERT_TRUE(WaitUntil([&] { return ActivePage() == 1; },
                          static_cast<int>(NEXT_JOB_WAIT_MS) + WAIT_SLACK_MS));
    EXPECT_GE(MsSince(waitBegan) + 100, static_cast<long long>(NEXT_JOB_WAIT_MS) - 200);
    EXPECT_TRUE(sheet().isVisible());
    EXPECT_NE(Trace().find("CMD reboot"), std::string::npos);
    // The new job runs with the same settings and burns again.
    ASSERT_TRUE(WaitUntil([&] { return sim_->burnCount() == 2; }, JOB_TIMEOUT_MS)) << Trace();
}

TEST_F(BurnWaitTest, AFailedBurnShowsItsTextAndBackRebootsWaitsEightSecondsAndShowsTheSetupPage) {
    ASSERT_TRUE(UpgradeUntilTheBurnFails(JOB_TIMEOUT_MS));
    ASSERT_TRUE(WaitUntil([&] { return Buttons() == "BnfC"; }, JOB_TIMEOUT_MS)) << Buttons();
    EXPECT_FALSE(Shown(WizardPage::Burn, IDC_BURN_SUCCESS));

    const auto backAt = Clock::now();
    Click(WizardButton::Back);
    EXPECT_EQ(ActivePage(), 2);
    QTest::qWait(INPUT_AFTER_MS);
    Click(WizardButton::Cancel);  // discarded: it acts neither on this page nor on the next
    ASSERT_TRUE(WaitUntil([&] { return ActivePage() == 0; },
                          static_cast<int>(BACK_WAIT_MS) + WAIT_SLACK_MS));
    EXPECT_GE(MsSince(backAt), static_cast<long long>(BACK_WAIT_MS));
    EXPECT_TRUE(sheet().isVisible());
    EXPECT_FALSE(sheet().session()->port().IsOpen()) << "Back closes the link";
    EXPECT_EQ(Buttons(), "bNfC");
}

}  // namespace
}  // namespace stb::test
