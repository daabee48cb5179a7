// The wait for a handled receiver to go, against a simulator run as its own process: a receiver
// whose answers are late for a moment, as on a busy PC, is still there; one that falls silent
// has gone.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/clock.h"
#include "job/receiver_presence.h"
#include "protocol/handshake.h"
#include "tests/image/image_test_support.h"
#include "tests/support/generations.h"
#include "tests/support/program_run.h"

namespace stb::test {
namespace {

constexpr std::uint32_t STALL_MS = 800;         // longer than three lost tries
constexpr int TRIES_AFTER_THE_STALL = 12;       // answered handshakes once it speaks again
constexpr std::uint32_t STATE_WAIT_MS = 30000;  // for a crowded host

class ReceiverPresenceTest : public ::testing::TestWithParam<ProtocolGeneration> {
  protected:
    void SetUp() override {
        link_ = dir_.File("receiver");
        sim_ = std::make_unique<BackgroundProgram>(
            STBSIM_PROGRAM,
            std::vector<std::string>{"--protocol",
                                     GetParam() == ProtocolGeneration::Echo ? "echo" : "packet",
                                     "--link", link_},
            dir_.File("sim.out"));
        ASSERT_TRUE(sim_->WaitFor("link " + link_, 5000)) << sim_->Output();
        waiter_ = std::thread([this] {
            ReceiverSession session;
            gone_ = AwaitReceiverGone(session, link_, [this] {
                ++tries_;
                return stop_.load();
            });
            ended_ = true;
        });
    }

    void TearDown() override {
        stop_ = true;
        if (sim_) {
            sim_->Signal(SIGCONT);
        }
        if (waiter_.joinable()) {
            waiter_.join();
        }
    }

    // Waits until the wait has made count more tries, or has ended.
    bool AwaitTries(int count) const {
        const int until = tries_ + count;
        const std::uint32_t start = TickCount();
        while (tries_ < until && !ended_) {
            if (TicksSince(start) > STATE_WAIT_MS) {
                return false;
            }
            SleepMs(10);
        }
        return true;
    }

    TempDir dir_;
    std::string link_;
    std::unique_ptr<BackgroundProgram> sim_;
    std::thread waiter_;
    std::atomic<int> tries_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> gone_{false};
};

TEST_P(ReceiverPresenceTest, AReceiverLateForAMomentIsStillThere) {
    // Taken for gone, a failed receiver still on its bay would get the bay's next job.
    ASSERT_TRUE(AwaitTries(3));
    sim_->Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(STALL_MS));  // the stall itself
    sim_->Signal(SIGCONT);
    ASSERT_TRUE(AwaitTries(TRIES_AFTER_THE_STALL));
    EXPECT_FALSE(ended_) << "taken for gone after " << STALL_MS << " ms without answers";
}

TEST_P(ReceiverPresenceTest, AReceiverThatFallsSilentHasGone) {
    ASSERT_TRUE(AwaitTries(3));
    const std::uint32_t silent = TickCount();
    sim_->Signal(SIGSTOP);  // as an adapter whose receiver was switched off
    ASSERT_TRUE(AwaitTries(1000));
    EXPECT_TRUE(ended_);
    EXPECT_TRUE(gone_);
    // The time counts from the start of the last answered handshake, up to a try before the
    // silence began.
    EXPECT_GE(TicksSince(silent) + HANDSHAKE_PAUSE_MS + HANDSHAKE_REPLY_MS, GONE_AFTER_SILENT_MS);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, ReceiverPresenceTest,
                         ::testing::ValuesIn(BOTH_GENERATIONS), GenerationName);

}  // namespace
}  // namespace stb::test
