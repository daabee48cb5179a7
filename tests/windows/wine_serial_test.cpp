// The Win32 serial port under Wine, on a COM port of the prefix that leads to a real
// pseudo-terminal: serial_probe.exe puts the port through a case and prints what it saw, while a
// scripted far end on the terminal's master side answers and records.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/image/image_test_support.h"
#include "tests/support/pty_peer.h"
#include "tests/windows/wine_support.h"

namespace stb::test {
namespace {

class WineSerialTest : public ::testing::Test {
  protected:
    // Runs the probe's case on COM<number>, which leads to the terminal of this test.
    ProgramRun Probe(const std::string& test, int number) {
        WineComPort port(number, pty_.slavePath());
        return RunUnderWine(SERIAL_PROBE_PATH, test + " " + port.name(), dir_.File("out.txt"),
                            dir_.File("err.txt"));
    }

    // Windows programs end their lines with CR LF.
    static bool Says(const ProgramRun& run, const std::string& line) {
        return run.out.find(line + "\r\n") != std::string::npos;
    }

    TempDir dir_;
    PtyPair pty_;
};

TEST_F(WineSerialTest, AnExchangeAtEvenParityWritesReadsCountsAndPurges) {
    ScriptedPeer peer(pty_.master());
    // The rest comes a while later, into the wait for it.
    peer.Expect("ping").Send("pong").Pause(300).Send("xyz");
    peer.Start();
    const ProgramRun run = Probe("exchange", 20);
    EXPECT_TRUE(peer.Finish()) << peer.failure();
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* line :
         {"open=ok", "written=4", "read=pong", "input=yes", "queued=3", "purged=ok",
          "queued-after-purge=0", "bytes-written=4", "bytes-read=4"}) {
        EXPECT_TRUE(Says(run, line)) << line << "\n" << run.out;
    }
}

TEST_F(WineSerialTest, TheOpenLeavesARawLineAt115200WithoutFlowControl) {
    const ProgramRun run = Probe("open", 21);
    ASSERT_TRUE(Says(run, "open=ok")) << run.out << run.err;
    // The settings stay with the terminal after the port closes. Wine asks for even parity, and
    // a pseudo-terminal, which has no parity generator, drops it.
    termios tio{};
    ASSERT_EQ(tcgetattr(pty_.spareSlave(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B115200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (CSTOPB | CRTSCTS | PARENB), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
}

// Linux refuses a request for parity a pseudo-terminal cannot hold when nothing else in it
// changes, which under Wine is every open after the first; the port opens all the same.
TEST_F(WineSerialTest, APortOpensAgainOnTheLineAnEarlierOpenLeftSetUp) {
    ScriptedPeer peer(pty_.master());
    peer.Expect("r").Send("k").Expect("r").Send("k").Expect("r").Send("k");
    peer.Start();
    const ProgramRun run = Probe("reopen", 54);
    EXPECT_TRUE(peer.Finish()) << peer.failure();
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* line : {"round-1=ok", "round-2=ok", "round-3=ok"}) {
        EXPECT_TRUE(Says(run, line)) << line << "\n" << run.out;
    }
    EXPECT_EQ(run.out.find("open=ok\r\nopen="), std::string::npos) << run.out;
}

TEST_F(WineSerialTest, AReadThatRunsOutOfTimeLeavesTheBytesQueued) {
    ScriptedPeer peer(pty_.master());
    peer.Send("abc");
    peer.Start();
    const ProgramRun run = Probe("timeout", 22);
    EXPECT_TRUE(peer.Finish()) << peer.failure();
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* line : {"input=yes", "exact=no", "waited-enough=yes", "read=abc"}) {
        EXPECT_TRUE(Says(run, line)) << line << "\n" << run.out;
    }
}

TEST_F(WineSerialTest, AnAbortFromAnotherThreadEndsAWaitingReadAtOnce) {
    const ProgramRun run = Probe("abort", 23);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* line :
         {"exact=no", "stopped-within-1s=yes", "line-down=yes", "written-after-abort=0"}) {
        EXPECT_TRUE(Says(run, line)) << line << "\n" << run.out;
    }
}

TEST_F(WineSerialTest, AWriteTheFarEndDoesNotTakeGivesUpAfterItsCountAndTheNextStartsAfresh) {
    const ProgramRun run = Probe("stalled", 24);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("short-write=never"), std::string::npos) << run.out;
    for (const char* line :
         {"gave-up-in-time=yes", "next-gave-up-in-time=yes", "counted-as-written=yes"}) {
        EXPECT_TRUE(Says(run, line)) << line << "\n" << run.out;
    }
    // The terminal moves its buffer on in the background, so room for the one byte may have
    // come meanwhile; the write must neither block nor claim more.
    EXPECT_TRUE(Says(run, "next-write=0") || Says(run, "next-write=1")) << run.out;
}

// Bytes that came within the time-out count when the reader wakes after it, as on a loaded host.
TEST_F(WineSerialTest, BytesThatCameInTimeCountWhenTheReaderWakesLate) {
    WineComPort port(50, pty_.slavePath());
    setenv("WINEPREFIX", WinePrefix().c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    BackgroundProgram run(WINE_PROGRAM_PATH, {SERIAL_PROBE_PATH, "late", port.name()},
                          dir_.File("out.txt"));
    ASSERT_TRUE(run.WaitFor("waiting=yes", 20000)) << run.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    run.Signal(SIGSTOP);
    ASSERT_EQ(::write(pty_.master(), "abc", 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    run.Signal(SIGCONT);
    EXPECT_EQ(run.Wait(15000), 0) << run.Output();
    EXPECT_NE(run.Output().find("read=abc\r\n"), std::string::npos) << run.Output();
}

// COM99 is not in the prefix's table; COM59 is, but no device is behind it (its link is never
// made), as a port whose adapter has gone, which Wine still opens.
TEST_F(WineSerialTest, APortThatDoesNotExistIsNamedInTheReason) {
    for (const std::string name : {"COM99", "COM59"}) {
        const ProgramRun run = RunUnderWine(SERIAL_PROBE_PATH, "missing " + name,
                                            dir_.File("out.txt"), dir_.File("err.txt"));
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE(Says(run, "open=" + name + ": no such port")) << run.out;
    }
}

TEST_F(WineSerialTest, APortThatIsNotOpenMovesNothingAndItsTimedReadWaitsItOut) {
    const ProgramRun run =
        RunUnderWine(SERIAL_PROBE_PATH, "closed COM26", dir_.File("out.txt"), dir_.File("err.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* line : {"written=0", "read=0", "queued=0", "exact=no", "waited-enough=yes",
                             "purged=no", "closed=yes"}) {
        EXPECT_TRUE(Says(run, line)) << line << "\n" << run.out;
    }
}

}  // namespace
}  // namespace stb::test
