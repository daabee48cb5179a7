// The wait for a handled receiver to go, against a simulator run as its own process: a receiver
// whose answers are late for a moment, as on a busy PC, is still there; one that falls silent
// has gone.
#include <gtest/gtest.h>

#include <signal.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>

#include "common/clock.h"
#include "job/receiver_presence.h"
#include "protocol/handshake.h"
#include "tests/image/image_test_support.h"
#include "tests/support/generations.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_peer.h"

namespace stb::test {
namespace {

constexpr std::uint32_t STALL_MS = 800;         // longer than three lost tries
constexpr int ASKS_AFTER_THE_STALL = 12;        // a few answered handshakes once it speaks again
constexpr std::uint32_t STATE_WAIT_MS = 30000;  // for a crowded host

// AwaitReceiverGone on its own thread, counting its asks whether to stop (several per handshake
// try).
class PresenceWait {
  public:
    explicit PresenceWait(const std::string& device)
        : thread_([this, device] {
              ReceiverSession session;
              gone_ = AwaitReceiverGone(session, device, [this] {
                          ++asks_;
                          return stop_.load();
                      }) == ReceiverLeave::Gone;
              ended_ = true;
          }) {}
    ~PresenceWait() {
        stop_ = true;
        thread_.join();
    }

    // Waits until the wait has asked count more times, or has ended.
    bool AwaitAsks(int count) const {
        const int until = asks_ + count;
        const std::uint32_t start = TickCount();
        while (asks_ < until && !ended_) {
            if (TicksSince(start) > STATE_WAIT_MS) {
                return false;
            }
            SleepMs(10);
        }
        return true;
    }
    bool ended() const { return ended_; }
    bool gone() const { return gone_; }

  private:
    std::atomic<int> asks_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> gone_{false};
    std::thread thread_;
};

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
        wait_ = std::make_unique<PresenceWait>(link_);
    }

    void TearDown() override {
        if (sim_) {
            sim_->Signal(SIGCONT);
        }
        wait_.reset();
    }

    TempDir dir_;
    std::string link_;
    std::unique_ptr<BackgroundProgram> sim_;
    std::unique_ptr<PresenceWait> wait_;
};

TEST_P(ReceiverPresenceTest, AReceiverLateForAMomentIsStillThere) {
    // Taken for gone, a failed receiver still on its bay would get the bay's next job.
    ASSERT_TRUE(wait_->AwaitAsks(3));
    sim_->Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(STALL_MS));  // the stall itself
    sim_->Signal(SIGCONT);
    ASSERT_TRUE(wait_->AwaitAsks(ASKS_AFTER_THE_STALL));
    EXPECT_FALSE(wait_->ended()) << "taken for gone after " << STALL_MS << " ms without answers";
}

TEST_P(ReceiverPresenceTest, AReceiverThatFallsSilentHasGone) {
    ASSERT_TRUE(wait_->AwaitAsks(3));
    const std::uint32_t silent = TickCount();
    sim_->Signal(SIGSTOP);  // as an adapter whose receiver was switched off
    ASSERT_TRUE(wait_->AwaitAsks(1000));
    EXPECT_TRUE(wait_->ended());
    EXPECT_TRUE(wait_->gone());
    // The time counts from the start of the last answered handshake, up to a try before the
    // silence began.
    EXPECT_GE(TicksSince(silent) + HANDSHAKE_PAUSE_MS + HANDSHAKE_REPLY_MS, GONE_AFTER_SILENT_MS);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, ReceiverPresenceTest,
                         ::testing::ValuesIn(BOTH_GENERATIONS), GenerationName);

// Echoes every byte it is sent, each later than the handshake waits for an echo: a receiver on a
// host too busy to answer in time, for as long as the test runs.
class LateEcho {
  public:
    explicit LateEcho(int master) : master_(master), thread_([this] { Run(); }) {}
    ~LateEcho() {
        stop_ = true;
        thread_.join();
    }

  private:
    void Run() {
        std::deque<std::pair<std::uint32_t, std::uint8_t>> due;
        while (!stop_) {
            std::uint8_t buffer[64];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                due.emplace_back(TickCount() + LATE_BY_MS, buffer[i]);
            }
            while (!due.empty() &&
                   static_cast<std::int32_t>(TickCount() - due.front().first) >= 0) {
                (void)!::write(master_, &due.front().second, 1);
                due.pop_front();
            }
            SleepMs(5);
        }
    }

    static constexpr std::uint32_t LATE_BY_MS = HANDSHAKE_ECHO_MS + 40;
    int master_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(ReceiverPresenceLateTest, AReceiverWhoseEveryAnswerIsLateIsStillThere) {
    PtyPair line;
    ASSERT_EQ(::fcntl(line.master(), F_SETFL, ::fcntl(line.master(), F_GETFL) | O_NONBLOCK), 0);
    LateEcho receiver(line.master());
    PresenceWait wait(line.slavePath());
    // Each try takes at least its pause, and asks a few times: well past the silence that
    // means gone.
    ASSERT_TRUE(wait.AwaitAsks(2 * GONE_AFTER_SILENT_MS / HANDSHAKE_PAUSE_MS));
    EXPECT_FALSE(wait.ended()) << "a receiver that answers late taken for gone";
}

}  // namespace
}  // namespace stb::test
