// The serial port against a real pseudo-terminal: timed reads, closed-port results, the line
// settings as the terminal reports them, exclusive opens and the echoed write.
#include "link/serial_port.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "link/line_settings_posix.h"
#include "link/port_list.h"
#include "tests/link/late_reader.h"
#include "tests/support/named_cases.h"
#include "tests/support/private_registry.h"
#include "tests/support/pty_peer.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::Bytes;
using test::PtyPair;
using test::ScriptedPeer;

constexpr std::uint32_t CROSSING_BOUND_MS = 5000;  // for bytes to cross the terminal

class SerialPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(port_.OpenDevice(pty.slavePath(), JOB_BAUD_RATE, Parity::Even, JOB_STOP_BITS))
            << port_.LastOpenError();
    }
    void TearDown() override { port_.Close(); }

    // Sends text from the far end and returns once it is queued at the port. A failed ASSERT in
    // here ends this helper and not the calling test, which goes on with the failure recorded.
    void PeerWrites(const std::string& text) {
        // Bytes already waiting are part of the goal: with 2 queued and 3 sent, the loop waits for
        // 5.
        const int queued = port_.BytesWaiting() + static_cast<int>(text.size());
        ASSERT_EQ(::write(pty.master(), text.data(), text.size()),
                  static_cast<ssize_t>(text.size()));
        // The bytes cross the terminal before the test looks at the queue, however late the
        // kernel's hand-over runs on a crowded host.
        const auto start = TickCount();
        while (port_.BytesWaiting() < queued && TicksSince(start) < CROSSING_BOUND_MS) {
            SleepMs(1);
        }
        // Asked again after the loop, since the loop also ends when its time is up. The exact
        // count also catches bytes that were added or changed in number on the way.
        ASSERT_EQ(port_.BytesWaiting(), queued);
    }

    // Declared before port_, so it is built first and destroyed last, and the terminal outlives
    // the port that has it open.
    PtyPair pty;
    SerialPort port_;
};

TEST_F(SerialPortTest, ReadExactOfNothingSucceedsAtOnceWhateverTheTimeOut) {
    PeerWrites("abc");
    std::uint8_t buf[4];
    EXPECT_TRUE(port_.ReadExact(buf, 0, 0));
    EXPECT_TRUE(port_.ReadExact(buf, 0, 5000));
    // All three bytes are still there, so a read of nothing neither waits nor touches the queue.
    EXPECT_EQ(port_.BytesWaiting(), 3);
}

TEST_F(SerialPortTest, ReadExactWithTimeOutZeroReadsNothing) {
    PeerWrites("abc");
    std::uint8_t buf[4];
    // With no time to wait the call fails even though the three bytes asked for are already
    // queued. Read is the call that takes what is there.
    EXPECT_FALSE(port_.ReadExact(buf, 3, 0));
    EXPECT_EQ(port_.BytesWaiting(), 3);
}

TEST_F(SerialPortTest, ReadExactThatTimesOutLeavesTheArrivedBytesQueued) {
    PeerWrites("ab");
    std::uint8_t buf[8] = {};
    const auto start = TickCount();
    // Two of three bytes are there, so the call waits its full 100 ms and fails. It takes all or
    // nothing: the Read that follows still gets both bytes.
    EXPECT_FALSE(port_.ReadExact(buf, 3, 100));
    EXPECT_GE(TicksSince(start), 100u);
    EXPECT_EQ(port_.Read(buf, 8), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "ab");
}

TEST_F(SerialPortTest, ReadExactTakesBytesThatArriveWithinTheTimeOut) {
    ScriptedPeer peer(pty.master());
    peer.Pause(50).Send("hello");
    peer.Start();
    std::uint8_t buf[5];
    EXPECT_TRUE(port_.ReadExact(buf, 5, 1000));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "hello");
    EXPECT_TRUE(peer.Finish());
}

// A loaded host can wake the reader after its time is up though the bytes came in time: they
// count.
TEST_F(SerialPortTest, ReadExactTakesBytesThatCameInTimeWhenTheReaderWakesLate) {
    const auto reader = [this] {
        std::uint8_t buf[3] = {};
        // The success of the read and the text it brought are joined into one result, so a read
        // that returns true with wrong bytes fails too.
        return port_.ReadExact(buf, 3, 200) &&
               std::string(reinterpret_cast<char*>(buf), 3) == "abc";
    };
    EXPECT_TRUE(test::SucceedsWhenWokenLate(
        reader, [this] { PeerWrites("abc"); }, 400));
}

TEST_F(SerialPortTest, ReadNeverWaitsAndNeverTakesMoreThanAsked) {
    std::uint8_t buf[8];
    const auto start = TickCount();
    EXPECT_EQ(port_.Read(buf, 8), 0);
    // Far below any wait of the protocol's, and above what a crowded host may take from a thread.
    EXPECT_LT(TicksSince(start), 50u);
    PeerWrites("abcdef");
    EXPECT_EQ(port_.Read(buf, 4), 4);
    EXPECT_EQ(port_.BytesWaiting(), 2);
}

TEST_F(SerialPortTest, WaitForInputWakesWhenAByteLandsAndConsumesNothing) {
    ScriptedPeer peer(pty.master());
    peer.Pause(60).Send("x");
    peer.Start();
    const auto start = TickCount();
    EXPECT_TRUE(port_.WaitForInput(2000));
    const auto waited = TicksSince(start);
    // The lower bound is below the peer's pause of 60 ms because the peer starts before the clock
    // is read, and part of the pause may be over by then.
    EXPECT_GE(waited, 50u);
    EXPECT_LT(waited, 500u);
    EXPECT_EQ(port_.BytesWaiting(), 1);
    EXPECT_TRUE(peer.Finish());
}

TEST_F(SerialPortTest, WaitForInputTimesOutOnASilentLineAndEndsAtOnceWhenAborted) {
    auto start = TickCount();
    EXPECT_FALSE(port_.WaitForInput(80));
    EXPECT_GE(TicksSince(start), 80u);
    // The abort comes before the wait and not during it. It stays in force, so a wait begun later
    // ends at once as well.
    port_.Abort();
    start = TickCount();
    EXPECT_FALSE(port_.WaitForInput(2000));
    EXPECT_LT(TicksSince(start), 50u);
}

TEST_F(SerialPortTest, PurgeDiscardsQueuedInput) {
    PeerWrites("stale");
    EXPECT_TRUE(port_.Purge());
    EXPECT_EQ(port_.BytesWaiting(), 0);
    EXPECT_TRUE(port_.PurgeOutput());
}

TEST_F(SerialPortTest, WriteByteSendsOnlyTheLowEightBits) {
    ScriptedPeer peer(pty.master());
    peer.Expect(Bytes{0x48});
    peer.Start();
    // 0x148 is 1 0100 1000 in binary; the ninth bit is dropped and 0x48 goes out. The result 1 is
    // the number of bytes written.
    EXPECT_EQ(WriteByte(port_, 0x148), 1);
    EXPECT_TRUE(peer.Finish()) << peer.failure();
    EXPECT_EQ(peer.Received(), Bytes{0x48});
}

TEST_F(SerialPortTest, WriteToAFarEndThatStopsReadingGivesUpWithinItsBound) {
    // Fill the terminal's output buffer through the spare descriptor, as a stalled line would.
    const int spare = pty.spareSlave();
    // Without O_NONBLOCK the loops below would block as soon as the buffer is full, since nobody
    // reads the far end.
    fcntl(spare, F_SETFL, fcntl(spare, F_GETFL) | O_NONBLOCK);
    const Bytes filler(256, 0x55);
    while (::write(spare, filler.data(), filler.size()) > 0) {
    }
    // The buffer may have room left that is too small for a 256-byte write, so single bytes fill
    // the rest.
    while (::write(spare, filler.data(), 1) > 0) {
    }
    const Bytes text(50, 0x41);
    const auto start = TickCount();
    const int written = port_.Write(text.data(), 50);
    EXPECT_LE(TicksSince(start), 50 + WRITE_SLACK_MS + 100);
    // The write may end with some or none of its 50 bytes sent, so the count is compared with the
    // returned number and not with 50.
    EXPECT_EQ(port_.bytesWritten(), static_cast<std::uint64_t>(written)) << "only what went out";
}

// Only what crossed the line counts: not a purge, a read that ran out of time, or a write to an
// aborted port. The counts outlive a close and start again at the next open.
TEST_F(SerialPortTest, CountsTheBytesThatCrossedTheLineUntilTheNextOpen) {
    EXPECT_EQ(port_.bytesWritten(), 0u);
    EXPECT_EQ(port_.bytesRead(), 0u);
    ScriptedPeer peer(pty.master());
    // The script has to match the calls below in order: five bytes taken without an answer, three
    // echoed, then six sent for the reads.
    peer.Expect("hello").Echo(3).Send("abcdef");
    peer.Start();
    const Bytes hello = test::ToBytes("hello");
    ASSERT_EQ(port_.Write(hello.data(), 5), 5);
    const Bytes echoed = test::ToBytes("xyz");
    ASSERT_EQ(WriteEchoed(port_, echoed.data(), 3, 1000), RC_SUCCESS);
    ASSERT_TRUE(peer.Finish()) << peer.failure();
    std::uint8_t buf[8];
    ASSERT_TRUE(port_.ReadExact(buf, 4, 1000));
    // Two bytes, "ef", are left of the six, so a read of eight runs out of time. They stay queued
    // for the purge and count as unread.
    EXPECT_FALSE(port_.ReadExact(buf, 8, 50));
    EXPECT_TRUE(port_.PurgeInput());
    // Written: 5 of "hello" and 3 of "xyz" make 8. Read: 3 echoes and the 4 bytes of the first
    // ReadExact make 7; the purged two are not in it.
    EXPECT_EQ(port_.bytesWritten(), 8u);
    EXPECT_EQ(port_.bytesRead(), 7u);
    port_.Abort();
    EXPECT_EQ(port_.Write(buf, 4), 0);
    EXPECT_EQ(port_.Read(buf, 4), 0);
    port_.Close();
    EXPECT_EQ(port_.bytesWritten(), 8u);
    EXPECT_EQ(port_.bytesRead(), 7u);
    ASSERT_TRUE(port_.OpenDevice(pty.slavePath(), JOB_BAUD_RATE, Parity::Even, JOB_STOP_BITS));
    EXPECT_EQ(port_.bytesWritten(), 0u);
    EXPECT_EQ(port_.bytesRead(), 0u);
}

// farEnd writes the peer's script before the peer starts. expectedOnLine is what the far end
// received, which shows how far the write got before it stopped.
struct EchoCase {
    const char* name;
    std::function<void(ScriptedPeer&)> farEnd;
    ResultCode expected;
    Bytes expectedOnLine;
};

class WriteEchoedTest : public SerialPortTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(WriteEchoedTest, StopsAtTheFirstBadEcho) {
    const EchoCase& c = GetParam();
    ScriptedPeer peer(pty.master());
    c.farEnd(peer);
    peer.Start();
    const Bytes text = test::ToBytes("abcdef");
    // Comparing with a std::string compares the text and not the pointers. The "nothing" case
    // passes a length of 0, the others the six bytes of "abcdef".
    EXPECT_EQ(WriteEchoed(port_, text.data(), c.name == std::string("nothing") ? 0 : 6, 100),
              c.expected);
    EXPECT_TRUE(peer.Finish(3000, 150)) << peer.failure();
    // Each byte waits for its echo before the next goes out. When the third echo is wrong, the far
    // end has "abc" and "d" was never sent; with no echo at all it has just "a".
    EXPECT_EQ(peer.Received(), c.expectedOnLine);
}

// The two failures have codes of their own: a wrong byte gives RC_ECHO_MISMATCH, a missing one
// RC_READ_DATA_ERROR.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteEchoedTest,
    ::testing::Values(EchoCase{"nothing", [](ScriptedPeer&) {}, RC_SUCCESS, {}},
                      EchoCase{"all_echoed", [](ScriptedPeer& p) { p.Echo(6); }, RC_SUCCESS,
                               test::ToBytes("abcdef")},
                      EchoCase{"wrong_echo_at_third",
                               [](ScriptedPeer& p) { p.Echo(2).Skip(1).Send("X"); },
                               RC_ECHO_MISMATCH, test::ToBytes("abc")},
                      EchoCase{"no_echo", [](ScriptedPeer& p) { p.Skip(1); }, RC_READ_DATA_ERROR,
                               test::ToBytes("a")}),
    test::CaseName());

// set holds the control flags that must be on for the case and clear those that must be off.
struct LineCase {
    Parity parity;
    int stopBits;
    tcflag_t set;
    tcflag_t clear;
};

// Stop bit code 1 leaves CSTOPB off, while 0, 2 and 3 turn it on, which means two stop bits. With
// CMSPAR the parity bit is constant, and PARODD then selects mark when on and space when off.
const LineCase LINE_CASES[] = {
    {Parity::None, 1, 0, PARENB | CSTOPB},
    {Parity::Even, 1, PARENB, PARODD | CSTOPB | CMSPAR},
    {Parity::Odd, 0, PARENB | PARODD | CSTOPB, CMSPAR},
    {Parity::Mark, 2, PARENB | PARODD | CMSPAR | CSTOPB, 0},
    {Parity::Space, 3, PARENB | CMSPAR | CSTOPB, PARODD},
};

TEST(SerialPortLineSettings, ParityAndStopBitCodesMapOntoTermios) {
    for (const LineCase& c : LINE_CASES) {
        SCOPED_TRACE("parity " + std::to_string(static_cast<int>(c.parity)) + " stop " +
                     std::to_string(c.stopBits));
        termios tio{};
        std::string why;
        ASSERT_TRUE(BuildLineSettings(tio, B115200, c.parity, c.stopBits, why));
        // Every flag in set has to be present, so the masked value is compared with the mask
        // itself. For Parity::None set is 0 and the check on clear does the work.
        EXPECT_EQ(tio.c_cflag & c.set, c.set);
        EXPECT_EQ(tio.c_cflag & c.clear, 0u);
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        // CRTSCTS would make output depend on the far end's handshake line, and HUPCL would drop
        // the modem lines when the port is closed.
        EXPECT_EQ(tio.c_cflag & (CRTSCTS | HUPCL), 0u);
        // CLOCAL keeps a missing carrier signal from holding up the port, and CREAD turns the
        // receiver on.
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
        // Binary data has to pass unchanged. Software flow control would take some byte values for
        // itself, ISTRIP would cut the eighth bit, and PARMRK would put extra bytes into the
        // input.
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP), 0u);
        // With VMIN and VTIME both 0 a read returns at once with whatever is queued, so time-outs
        // are left to the port's own waiting.
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
    }
    termios tio{};
    std::string why;
    // The cast forces in a parity code that has no mapping. The call reports failure and does not
    // fall back to a default.
    EXPECT_FALSE(BuildLineSettings(tio, B115200, static_cast<Parity>(5), 1, why));
}

TEST(SerialPortLineSettings, WhatAPseudoTerminalKeepsOfThemReachesIt) {
    // A pseudo-terminal has no parity generator and clears PARENB itself; the rest sticks.
    for (const LineCase& c : LINE_CASES) {
        PtyPair pty;
        SerialPort port;
        ASSERT_TRUE(port.OpenDevice(pty.slavePath(), JOB_BAUD_RATE, c.parity, c.stopBits));
        termios tio{};
        // Line settings belong to the terminal and not to one descriptor, so the spare descriptor
        // shows what the port has set through its own.
        ASSERT_EQ(tcgetattr(pty.spareSlave(), &tio), 0);
        SCOPED_TRACE("parity " + std::to_string(static_cast<int>(c.parity)) + " stop " +
                     std::to_string(c.stopBits));
        // PARENB is left out of the mask. For even parity with one stop bit, set & kept is then 0
        // and the check on clear is the one that counts.
        const tcflag_t kept = PARODD | CMSPAR | CSTOPB;
        EXPECT_EQ(tio.c_cflag & c.set & kept, c.set & kept);
        EXPECT_EQ(tio.c_cflag & c.clear & kept, 0u);
        EXPECT_EQ(tio.c_cflag & (CRTSCTS | HUPCL), 0u);
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | INPCK | IGNPAR | PARMRK), 0u);
        EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));
        port.Close();
    }
}

TEST(SerialPortClosed, EveryOperationFailsQuietly) {
    SerialPort port;
    std::uint8_t buf[4] = {1, 2, 3, 4};
    EXPECT_EQ(port.Write(buf, 4), 0);
    EXPECT_EQ(port.Read(buf, 4), 0);
    EXPECT_EQ(port.BytesWaiting(), 0);
    const auto start = TickCount();
    EXPECT_FALSE(port.ReadExact(buf, 1, 60));
    // A closed port still waits out the 60 ms before it fails, so a caller that repeats the read
    // does not spin.
    EXPECT_GE(TicksSince(start), 60u);
    // Closing a port that was never opened counts as success, whereas purging it is a failure.
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.Purge());
    EXPECT_FALSE(port.PurgeOutput());
}

TEST(SerialPortOpen, RefusesWhatIsNotAUsableSerialDevice) {
    const auto file = std::filesystem::temp_directory_path() / "stbflash-not-a-tty";
    std::ofstream(file) << "x";
    PtyPair busy;
    SerialPort holder;
    // holder keeps this device open for the rest of the test, which is what makes the "in use"
    // case below fail.
    ASSERT_TRUE(holder.OpenDevice(busy.slavePath(), JOB_BAUD_RATE, Parity::Even, 1));

    struct Case {
        std::string device;
        std::uint32_t baud;
        Parity parity;
        // A piece of the message that LastOpenError must contain, so each case has to fail for its
        // own reason and not just fail.
        const char* why;
    };
    PtyPair free;
    // The refusals differ in kind: a missing path, a plain file, a character device that is no
    // terminal, a terminal held by another port, a baud rate and a parity that cannot be set.
    const Case cases[] = {
        {"/dev/does-not-exist", JOB_BAUD_RATE, Parity::Even, "No such file"},
        {file.string(), JOB_BAUD_RATE, Parity::Even, "not a serial device"},
        {"/dev/null", JOB_BAUD_RATE, Parity::Even, "not a serial device"},
        {busy.slavePath(), JOB_BAUD_RATE, Parity::Even, "in use"},
        {free.slavePath(), 12345, Parity::Even, "not supported"},
        {free.slavePath(), JOB_BAUD_RATE, static_cast<Parity>(5), "parity"},
    };
    // One object goes through all the cases, so a refused open must also leave the port itself fit
    // for another try.
    SerialPort port;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_FALSE(port.OpenDevice(c.device, c.baud, c.parity, 1));
        EXPECT_FALSE(port.IsOpen());
        EXPECT_NE(port.LastOpenError().find(c.why), std::string::npos) << port.LastOpenError();
    }
    // A refused open leaves the device free for the next program.
    EXPECT_TRUE(port.OpenDevice(free.slavePath(), JOB_BAUD_RATE, Parity::Even, 1));
    port.Close();
    std::filesystem::remove(file);
}

TEST(SerialPortOpen, PortNumberZeroFails) {
    SerialPort port;
    // Port numbers count from 1, so 0 stands for no entry of the list.
    EXPECT_FALSE(port.Open(0, JOB_BAUD_RATE, Parity::Even, 1));
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPortOpen, OpeningAgainClosesTheOldPortFirstEvenWhenTheNewOpenFails) {
    PtyPair first;
    SerialPort port;
    ASSERT_TRUE(port.OpenDevice(first.slavePath(), JOB_BAUD_RATE, Parity::Even, 1));
    // The first device is given up before the new one is tried. After the failure the port is
    // closed and does not fall back to the old device.
    EXPECT_FALSE(port.OpenDevice("/dev/does-not-exist", JOB_BAUD_RATE, Parity::Even, 1));
    EXPECT_FALSE(port.IsOpen());
    SerialPort other;
    EXPECT_TRUE(other.OpenDevice(first.slavePath(), JOB_BAUD_RATE, Parity::Even, 1))
        << "the first port's lock was not released";
}

TEST(SerialPortOpen, ASecondProgramCannotOpenAPortInUse) {
    PtyPair pty;
    SerialPort mine;
    SerialPort theirs;
    ASSERT_TRUE(mine.OpenDevice(pty.slavePath(), JOB_BAUD_RATE, Parity::Even, 1));
    // Both ports live in this one process, so the refusal works only if the lock belongs to the
    // single open and not to the process. A lock held per process would let the second open
    // through.
    EXPECT_FALSE(theirs.OpenDevice(pty.slavePath(), JOB_BAUD_RATE, Parity::Even, 1));
    mine.Close();
    EXPECT_TRUE(theirs.OpenDevice(pty.slavePath(), JOB_BAUD_RATE, Parity::Even, 1))
        << theirs.LastOpenError();
}

// A far end that hangs up, having sent part of what a read waits for (or nothing): a short read
// waits for all its bytes at once, a long one pauses while they come.
struct HangUpCase {
    const char* name;
    std::size_t sentBefore;
    // Larger than sentBefore in each case, so the read cannot be satisfied by what came before the
    // hang-up.
    int readCount;
};

class HangUpTest : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUpTest, AFarEndThatHangsUpEndsWaitingReadsAtOnce) {
    int master = -1;
    int slave = -1;
    char name[256];
    termios raw{};
    cfmakeraw(&raw);
    ASSERT_EQ(openpty(&master, &slave, name, &raw, nullptr), 0);
    // The port opens the terminal by name for itself; with this descriptor closed, its own is the
    // one left on the slave side.
    close(slave);
    SerialPort port;
    ASSERT_TRUE(port.OpenDevice(name, JOB_BAUD_RATE, Parity::Even, 1));
    const std::string sent(GetParam().sentBefore, 'x');
    // Written before the master is closed, so these bytes are on their way when the line goes
    // down. With nothing to send, the write of 0 bytes returns 0 and the check still holds.
    ASSERT_EQ(::write(master, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    close(master);
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(GetParam().readCount));
    const auto start = TickCount();
    EXPECT_FALSE(port.ReadExact(buf.data(), GetParam().readCount, 2000));
    // Well below the 2000 ms time-out, so it was the hang-up that ended the read and not the
    // clock.
    EXPECT_LT(TicksSince(start), 500u);
    EXPECT_TRUE(port.DeviceLost());
    EXPECT_EQ(port.Write(buf.data(), 4), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HangUpTest,
                         ::testing::Values(HangUpCase{"nothing_sent", 0, 4},
                                           HangUpCase{"part_of_a_short_read", 3, 15},
                                           HangUpCase{"part_of_a_long_read", 600, 1032}),
                         test::CaseName());

TEST(SerialPortOpen, AnAbortFromAnotherThreadEndsWaitsAtOnceUntilTheNextOpen) {
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.slavePath(), JOB_BAUD_RATE, Parity::Even, 1));
    // Timed from the abort itself: on a crowded host the aborter may wake well after its 100 ms.
    std::atomic<std::uint32_t> abortedAt{0};
    std::thread aborter([&] {
        SleepMs(100);
        // Stored before the abort, so that a read ended by the abort finds the time already set.
        abortedAt = TickCount();
        port.Abort();
    });
    std::uint8_t buf[4] = {};
    EXPECT_FALSE(port.ReadExact(buf, 4, 5000));
    EXPECT_LT(TicksSince(abortedAt.load()), 300u);
    aborter.join();
    // The line stays down after the wait has ended, and writes send nothing. Opening again clears
    // this, and the same four-byte write goes through.
    EXPECT_TRUE(port.LineDown());
    EXPECT_EQ(port.Write(buf, 4), 0);
    ASSERT_TRUE(port.OpenDevice(pty.slavePath(), JOB_BAUD_RATE, Parity::Even, 1));
    EXPECT_FALSE(port.LineDown());
    EXPECT_EQ(port.Write(buf, 4), 4);
}

TEST(PortList, RunningSimulatorsFollowTheHardwarePorts) {
    const auto runtime = std::filesystem::temp_directory_path() / "stbflash-port-list-test";
    std::filesystem::remove_all(runtime);
    std::filesystem::create_directories(runtime / "stbsim");
    const test::ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", runtime.string());
    ASSERT_EQ(SimulatorLinkFolder(), (runtime / "stbsim").string());

    // Counted while the simulator folder is still empty. The number depends on the machine, so the
    // checks below are relative to it.
    const std::size_t hardware = ListPorts().size();
    PtyPair pty;
    // There is no registration for this one: a link in the folder that leads to a live terminal is
    // enough to be listed.
    std::filesystem::create_symlink(pty.slavePath(), runtime / "stbsim" / "bench-a");
    std::filesystem::create_symlink("/dev/gone-away", runtime / "stbsim" / "stale");

    const auto ports = ListPorts();
    // One more and not two, because the link to a device that is gone is passed over.
    ASSERT_EQ(ports.size(), hardware + 1);
    EXPECT_TRUE(ports.back().simulated);
    // Numbers run on from the hardware ports: with two of those the simulator is port 3, and port
    // 4 gives an empty name.
    const int number = static_cast<int>(hardware) + 1;
    EXPECT_EQ(DeviceForPortNumber(number), (runtime / "stbsim" / "bench-a").string());
    EXPECT_EQ(DeviceForPortNumber(number + 1), "");
    SerialPort port;
    EXPECT_TRUE(port.Open(number, JOB_BAUD_RATE, Parity::Even, 1));
    port.Close();
    std::filesystem::remove_all(runtime);
}

}  // namespace
}  // namespace stb
