// The line trace against a real pseudo-terminal: what a traced port writes (the settings as read
// and as set, every byte each way, the close), its bound, and the lines of ports on several
// threads kept whole in one file.
#include "link/line_trace.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "link/serial_port.h"
#include "tests/image/image_test_support.h"
#include "tests/support/pty_peer.h"
#include "tests/support/trace_lines.h"

namespace stb {
namespace {

using test::Bytes;
using test::IndexOf;
using test::PtyPair;
using test::ReadLines;
using test::TempDir;
using test::TracedBytes;

// The longest a read may wait for the answer to cross the pseudo-terminal; it is handed to
// ReadExact as its time-out.
constexpr std::uint32_t CROSSING_BOUND_MS = 5000;

// A trace file of the test's own, begun with the bound given.
class LineTraceTest : public ::testing::Test {
  protected:
    // Returns void because a fatal ASSERT needs a void function. Without an argument the trace
    // gets the default bound; a test that wants to reach the bound passes a small one.
    void Begin(std::uint64_t bound = LINE_TRACE_BOUND_BYTES) {
        std::string why;
        trace_ = LineTrace::Create(path(), why, bound);
        ASSERT_NE(trace_, nullptr) << why;
    }
    std::string path() const { return folder_.File("trace.txt"); }

    // Declared before trace_, so it is destroyed after it: the fixture lets go of the trace while
    // the folder object still exists.
    TempDir folder_;
    std::shared_ptr<LineTrace> trace_;
};

TEST_F(LineTraceTest, APortTracesItsIdentityItsSettingsReadAndSetAndEveryByteEachWay) {
    Begin();
    PtyPair pty;
    SerialPort port;
    port.SetTrace(trace_);
    Bytes sent(100);
    for (std::size_t k = 0; k < sent.size(); ++k) {
        // 37 is odd, so the 100 values all differ modulo 256 (5, 42, 79, and at k = 7, 264 becomes
        // 8). A lost, repeated or swapped byte therefore shows.
        sent[k] = static_cast<std::uint8_t>(k * 37 + 5);
    }
    // Zero, 0xff, carriage return and line feed are bytes a terminal in text mode or a trace
    // written as text could alter.
    const Bytes answer = {0x00, 0xff, 0x7e, 0x0d, 0x0a};
    // Two jobs on one port: each open is traced anew.
    for (int job = 0; job < 2; ++job) {
        ASSERT_TRUE(port.OpenDevice(pty.slavePath(), JOB_BAUD_RATE, Parity::Even, JOB_STOP_BITS))
            << port.LastOpenError();
        // Two writes of unequal length: the first gives the " out 60:" line that the order check
        // looks for.
        ASSERT_EQ(port.Write(sent.data(), 60), 60);
        ASSERT_EQ(port.Write(sent.data() + 60, 40), 40);
        ASSERT_EQ(::write(pty.master(), answer.data(), answer.size()),
                  static_cast<ssize_t>(answer.size()));
        std::uint8_t got[8] = {};
        ASSERT_TRUE(port.ReadExact(got, static_cast<int>(answer.size()), CROSSING_BOUND_MS));
        port.Close();
        std::uint8_t drained[128];
        std::size_t drainedCount = 0;
        // A read may return less than was asked for, so the loop counts up to exactly the 100
        // bytes sent. One read more would find no data, and the next job starts with an empty
        // line.
        while (drainedCount < sent.size()) {
            const ssize_t n = ::read(pty.master(), drained, sizeof drained);
            ASSERT_GT(n, 0);
            drainedCount += static_cast<std::size_t>(n);
        }
    }

    const std::vector<std::string> lines = ReadLines(path());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("# line trace begun ", 0), 0u) << lines.front();
    // Both jobs go into the same file, so the expected bytes are doubled: 200 out and 10 in.
    Bytes out = sent;
    out.insert(out.end(), sent.begin(), sent.end());
    Bytes in = answer;
    in.insert(in.end(), answer.begin(), answer.end());
    EXPECT_EQ(TracedBytes(lines, pty.slavePath(), "out"), out);
    EXPECT_EQ(TracedBytes(lines, pty.slavePath(), "in "), in);
    // Identity, the settings as found, as set (the job's speed and parity), then bytes, then the
    // close, in that order.
    const std::size_t opening = IndexOf(lines, pty.slavePath() + " opening; port list: ");
    const std::size_t read = IndexOf(lines, " tcgetattr: ok; c_iflag=");
    const std::size_t set = IndexOf(lines, " tcsetattr(TCSANOW, ");
    const std::size_t firstByte = IndexOf(lines, " out 60:");
    const std::size_t closed = IndexOf(lines, pty.slavePath() + " close");
    // IndexOf gives lines.size() when nothing matches. With the close found, the strictly rising
    // chain below also proves that the four earlier lines exist.
    ASSERT_LT(closed, lines.size());
    EXPECT_LT(opening, read);
    EXPECT_LT(read, set);
    EXPECT_LT(set, firstByte);
    EXPECT_LT(firstByte, closed);
    EXPECT_NE(lines[set].find("ispeed=115200 ospeed=115200 VMIN=0 VTIME=0): ok"), std::string::npos)
        << lines[set];
    EXPECT_NE(lines[set].find("PARENB"), std::string::npos) << lines[set];
}

TEST_F(LineTraceTest, AnOpenThatFailsIsTracedWithTheErrorsName) {
    Begin();
    SerialPort port;
    port.SetTrace(trace_);
    const std::string missing = folder_.File("no-such-port");
    EXPECT_FALSE(port.OpenDevice(missing, JOB_BAUD_RATE, Parity::Even, JOB_STOP_BITS));
    // The port and the trace are both still alive here, so a line has to reach the file without
    // waiting for either to be destroyed.
    const std::vector<std::string> lines = ReadLines(path());
    const std::size_t failed = IndexOf(lines, missing + " open: failed: ENOENT (2)");
    EXPECT_LT(failed, lines.size());
    EXPECT_LT(IndexOf(lines, missing + " opening; port list: not listed"), failed);
}

TEST_F(LineTraceTest, AtItsBoundTheTraceSaysSoAndEndsWhileThePortGoesOn) {
    // The loop sends 40 * 64 = 2560 bytes, fewer than the bound. It is reached because the trace's
    // text takes more room than the bytes it records.
    constexpr std::uint64_t BOUND = 4096;
    Begin(BOUND);
    PtyPair pty;
    SerialPort port;
    port.SetTrace(trace_);
    ASSERT_TRUE(port.OpenDevice(pty.slavePath(), JOB_BAUD_RATE, Parity::Even, JOB_STOP_BITS));
    const Bytes block(64, 0x55);
    for (int k = 0; k < 40; ++k) {
        ASSERT_EQ(port.Write(block.data(), static_cast<int>(block.size())), 64);
        // Emptied after each write, so that the pseudo-terminal's buffer cannot fill up and hold
        // back the next one.
        std::uint8_t drained[64];
        ASSERT_EQ(::read(pty.master(), drained, sizeof drained), 64);
    }
    // Asked before Close, so the bytes written reached the bound and not the closing line.
    EXPECT_TRUE(trace_->Ended());
    port.Close();
    // The closing notice counts too: it has to fit inside the bound.
    EXPECT_LE(std::filesystem::file_size(path()), BOUND);
    const std::vector<std::string> lines = ReadLines(path());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("# trace ends: it reached its bound of 4096 bytes"),
              std::string::npos)
        << lines.back();
    EXPECT_EQ(IndexOf(lines, " close"), lines.size());  // nothing after the bound
}

TEST_F(LineTraceTest, ATraceFileThatCannotBeWrittenIsRefusedWithItsName) {
    std::string why;
    // The parent folder does not exist, so creating the file fails whatever rights the user
    // running the test has.
    const std::string unwritable = folder_.File("missing-folder/trace.txt");
    EXPECT_EQ(LineTrace::Create(unwritable, why), nullptr);
    EXPECT_EQ(why, "cannot write the trace file " + unwritable);
}

// A station's bays trace into one file from their own threads: every line stays whole.
TEST_F(LineTraceTest, PortsOnSeveralThreadsKeepTheirLinesWhole) {
    // The default bound has to hold all 4 * 200 * 40 = 32000 bytes as text, or the comparison
    // below would come up short.
    Begin();
    constexpr int THREADS = 4;
    constexpr int NOTES = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value, because the loop changes it while the threads run.
        threads.emplace_back([this, t] {
            // Each thread writes its own number under its own port name, so a line mixed with
            // another's shows as a foreign or missing byte among the 8000 expected.
            const Bytes bytes(40, static_cast<std::uint8_t>(t));
            for (int k = 0; k < NOTES; ++k) {
                trace_->Bytes("COM" + std::to_string(t), LineTrace::Direction::Out, bytes.data(),
                              static_cast<int>(bytes.size()));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::vector<std::string> lines = ReadLines(path());
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(TracedBytes(lines, "COM" + std::to_string(t), "out"),
                  Bytes(40 * NOTES, static_cast<std::uint8_t>(t)));
    }
}

}  // namespace
}  // namespace stb
