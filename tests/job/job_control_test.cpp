// The hand-over into the burn between two threads, the stop, and the command line's cancel.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "job/job_control.h"

namespace stb::test {
namespace {

using namespace std::chrono_literals;

// Release and wait run on one thread here, so a release that was not remembered would leave the
// test blocked.
TEST(JobControlTest, AReleaseBeforeTheWaitIsKeptForIt) {
    ReceiverSession session;
    JobControl control;
    control.BeginJob(session);
    control.ReleaseBurn();
    EXPECT_TRUE(control.WaitForBurnRelease());
}

TEST(JobControlTest, AReleaseFromAnotherThreadWakesTheWait) {
    ReceiverSession session;
    JobControl control;
    control.BeginJob(session);
    // The async policy forces a real thread. A deferred call would not start until get(), and
    // wait_for would answer deferred instead of timeout.
    auto waiter = std::async(std::launch::async, [&] { return control.WaitForBurnRelease(); });
    // A timeout is the expected result: it shows the wait still blocking before the release.
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    control.ReleaseBurn();
    EXPECT_TRUE(waiter.get());
}

TEST(JobControlTest, ASecondReleaseInOneJobIsNotCarriedIntoTheNextWait) {
    ReceiverSession session;
    JobControl control;
    control.BeginJob(session);
    control.ReleaseBurn();
    // Releases do not add up: two before a wait let one wait through, and the next one blocks.
    control.ReleaseBurn();
    ASSERT_TRUE(control.WaitForBurnRelease());
    auto second = std::async(std::launch::async, [&] { return control.WaitForBurnRelease(); });
    EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
    // Ends the second wait, which no release will reach; otherwise get() would block.
    control.RequestStop();
    EXPECT_FALSE(second.get());
}

TEST(JobControlTest, AStopWakesTheWaitWithoutARelease) {
    ReceiverSession session;
    JobControl control;
    control.BeginJob(session);
    auto waiter = std::async(std::launch::async, [&] { return control.WaitForBurnRelease(); });
    // No pause comes first, so the stop may arrive before or after the wait begins. Both orders
    // must give false.
    control.RequestStop();
    EXPECT_FALSE(waiter.get());
    EXPECT_TRUE(control.StopRequested());
}

TEST(JobControlTest, TheNextJobForgetsTheEarlierReleaseStopAndCancel) {
    ReceiverSession session;
    JobControl control;
    control.BeginJob(session);
    control.ReleaseBurn();
    control.RequestStop();
    control.RequestCancel();
    // Clears all three requests. The wait below proves it for the release by blocking, and for the
    // stop by returning true once released anew.
    control.BeginJob(session);
    EXPECT_FALSE(control.StopRequested());
    EXPECT_FALSE(control.CancelRequested());
    EXPECT_EQ(control.MakeCancelCheck()(), 0);
    auto waiter = std::async(std::launch::async, [&] { return control.WaitForBurnRelease(); });
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    control.ReleaseBurn();
    EXPECT_TRUE(waiter.get());
}

TEST(JobControlTest, TheCancelCheckAnswersOneAfterACancelOrAStop) {
    ReceiverSession session;
    JobControl cancelled;
    cancelled.BeginJob(session);
    // Made before the cancel and called on both sides of it, so the check must read the control's
    // current state, not a copy from its making.
    const CancelCheck check = cancelled.MakeCancelCheck();
    EXPECT_EQ(check(), 0);
    cancelled.RequestCancel();
    EXPECT_EQ(check(), 1);

    // A separate control, because the cancel above would still be set and hide whether the stop
    // alone gives 1.
    JobControl stopped;
    stopped.BeginJob(session);
    stopped.RequestStop();
    EXPECT_EQ(stopped.MakeCancelCheck()(), 1);
}

}  // namespace
}  // namespace stb::test
