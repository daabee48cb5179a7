// `stbflash station` as a process against simulated receivers: the exit codes of --once and the
// ports it refuses, the --json lines, the bays' lines on a terminal, a bay that never sees a
// receiver, and Ctrl-C while one bay transfers and another burns, and on a terminal.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/station/station_fixture.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_peer.h"

namespace stb::test {
namespace {

using test::PrintTo;  // the cases print as their names

constexpr int STATE_WAIT_MS = 60000;
constexpr int END_WAIT_MS = 60000;
constexpr std::uint32_t TRANSFER_PACE_BAUD = 115200;  // keeps a transfer going for minutes
constexpr std::uint32_t SLOW_BURN_KIBPS = 256;        // an allcode burn of about 7 s
constexpr std::uint32_t BRIEF_BURN_KIBPS = 1024;      // about 2 s

class StationCommandTest : public StationTest {
  protected:
    std::string Image() {
        AllcodeJob(true);
        return dir_.File("newer.abs");
    }
    ProgramRun Station(const std::string& arguments) {
        return RunProgram(STBFLASH_PATH, "station " + arguments, dir_.File("out.txt"),
                          dir_.File("err.txt"));
    }
    // The bay of each job in the records file that filter finds, as `history --json` gives
    // them.
    std::vector<std::string> RecordedBays(const std::string& records,
                                          const std::string& filter = "") {
        const ProgramRun history =
            RunProgram(STBFLASH_PATH, "history --json --records " + records + " " + filter,
                       dir_.File("history.txt"), dir_.File("history-err.txt"));
        EXPECT_EQ(history.exitCode, 0) << history.err;
        std::istringstream kept(history.out);
        std::vector<std::string> bays;
        for (std::string line; std::getline(kept, line);) {
            bays.push_back(nlohmann::json::parse(line).value("bay", ""));
        }
        return bays;
    }
    // text with {dir} standing for the test's folder.
    std::string InDir(std::string text) const {
        const std::string dir = dir_.File("").substr(0, dir_.File("").size() - 1);
        for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) {
            text.replace(at, 5, dir);
        }
        return text;
    }
};

struct OnceCase {
    const char* name;
    int goodBays;
    const char* extraPorts;  // {dir} is the test's folder, which holds a file "capture.txt", a
                             // file "tty" and a link "link" to it
    int exitCode;
    const char* said;  // on stdout or stderr
};

class StationOnceTest : public StationCommandTest,
                        public ::testing::WithParamInterface<OnceCase> {};

TEST_P(StationOnceTest, ExitsWithTheCodeThatTheBaysResultsCallFor) {
    const std::string image = Image();
    std::ofstream(dir_.File("capture.txt")) << "bytes\n";
    std::ofstream(dir_.File("tty")) << "";
    std::filesystem::create_symlink(dir_.File("tty"), dir_.File("link"));
    std::vector<std::unique_ptr<SimulatedReceiver>> receivers;
    std::string ports;
    for (int k = 0; k < GetParam().goodBays; ++k) {
        receivers.push_back(std::make_unique<SimulatedReceiver>(
            ReceiverOptions(k % 2 == 0 ? sim::Generation::Packet : sim::Generation::Echo)));
        ports += " --port " + receivers.back()->device();
    }
    const ProgramRun run =
        Station("--once" + ports + " " + InDir(GetParam().extraPorts) + " " + image);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(InDir(GetParam().said)), std::string::npos)
        << InDir(GetParam().said) << " in\n"
        << run.out << run.err;
    if (GetParam().exitCode != 2) {
        for (const auto& receiver : receivers) {
            EXPECT_TRUE(receiver->sim->Flash() == Upgraded(*receiver)) << run.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StationOnceTest,
    ::testing::Values(
        OnceCase{"EveryBayUpgraded", 2, "", 0, "Receivers done: 2, failed: 0\n"},
        OnceCase{"OneBayWithoutItsDevice", 2, "--port gone=/dev/stbflash-none", 1,
                 "Receivers done: 2, failed: 0; bays that could not run: 1"},
        OnceCase{"ABayOnAFile", 1, "--port f={dir}/capture.txt", 1,
                 "{dir}/capture.txt is a file, not a serial port"},
        OnceCase{"ABayOnAFolder", 1, "--port d={dir}", 1, "{dir} is a folder, not a serial port"},
        OnceCase{"ADeviceGivenTwice", 0, "--port /dev/null --port again=/dev/null", 2,
                 "the bays bay1 (/dev/null) and again (/dev/null) are one device, /dev/null; give "
                 "each device to one bay only"},
        OnceCase{"TheSameDeviceUnderTwoNames", 0, "--port a={dir}/tty --port b={dir}/./tty", 2,
                 "the bays a ({dir}/tty) and b ({dir}/./tty) are one device, {dir}/tty"},
        OnceCase{"ADeviceAndALinkToIt", 0, "--port a={dir}/link --port b={dir}/tty", 2,
                 "the bays a ({dir}/link) and b ({dir}/tty) are one device, {dir}/tty"},
        OnceCase{"TwoBaysOfOneLabel", 0, "--port bay2=/dev/null --port {dir}/tty", 2,
                 "two bays are labelled bay2 (/dev/null and {dir}/tty); give each its own label"},
        OnceCase{"AnEmptyPort", 0, "--port ''", 2, "--port: the port must not be empty"},
        OnceCase{"ALabelWithoutADevice", 0, "--port a=", 2, "--port: the port must not be empty"},
        OnceCase{"ALabelWithABlankDevice", 0, "--port 'a= '", 2,
                 "--port: the port must not be empty"},
        OnceCase{"AnUnknownUpgradeType", 1, "--type nothing", 2,
                 "the image has no Upgrade Type \"nothing\""}),
    test::CaseName());

// A text file for the image: refused with its fixed text and the reason, each once.
TEST_F(StationCommandTest, AFileThatIsNoImageIsRefusedWithItsReasonOnce) {
    const std::string text = dir_.File("notes.txt");
    std::ofstream(text) << "not an image\n";
    const ProgramRun run = Station("--port /dev/null " + text);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err,
              "File is not 2M/4M file, please check it!\nreason: the file holds 13 bytes; an image "
              "holds 2097152 or 4194304\n");
}

// The single-port commands' lines, tagged with the bay; each bay's own events in order after
// them; the bays' results and the command's last.
TEST_F(StationCommandTest, JsonLinesParseAndEndWithEachBaysResult) {
    const std::string image = Image();
    SimulatedReceiver packet(ReceiverOptions(sim::Generation::Packet));
    SimulatedReceiver echo(ReceiverOptions(sim::Generation::Echo));
    const ProgramRun run =
        Station("--once --json --port p=" + packet.device() + " --port e=" + echo.device() +
                " --port gone=/dev/stbflash-none " + image);
    ASSERT_EQ(run.exitCode, 1) << run.out << run.err;

    std::vector<nlohmann::json> lines;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        lines.push_back(nlohmann::json::parse(line));  // throws, and fails the test, on bad JSON
    }
    ASSERT_GE(lines.size(), 4U);
    // Each bay's events, by name, in the order they came.
    std::map<std::string, std::vector<std::string>> byBay;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        const auto& line = lines[k];
        ASSERT_TRUE(line.contains("time") && line.contains("event") && line.contains("bay") &&
                    line.contains("device"))
            << line;
        std::string name = line["event"];
        if (name == "progress" && line["stage"] == "download" && line["percent"] == 100) {
            name = "download 100";
        } else if (name == "progress") {
            continue;
        }
        byBay[line["bay"]].push_back(name);
    }
    for (const char* bay : {"p", "e"}) {
        const std::vector<std::string>& events = byBay[bay];
        ASSERT_FALSE(events.empty()) << bay;
        EXPECT_EQ(events.front(), "job") << bay;
        const auto at = [&events](const char* name) {
            return std::find(events.begin(), events.end(), name) - events.begin();
        };
        EXPECT_LT(at("download 100"), at("burnDone")) << bay;
        EXPECT_LT(at("burnDone"), at("jobEnded")) << bay;
        EXPECT_LT(at("jobEnded"), at("receiverResult")) << bay;
        EXPECT_LT(at("receiverResult"), at("bayEnded")) << bay;
        EXPECT_EQ(events.back(), "bayResult") << bay;
    }
    const auto resultOf = [&lines](const std::string& bay, const char* event) {
        for (const auto& line : lines) {
            if (line["event"] == event && line.value("bay", "") == bay) {
                return line;
            }
        }
        return nlohmann::json();
    };
    EXPECT_EQ(resultOf("p", "receiverResult")["ok"], true);
    EXPECT_EQ(resultOf("e", "receiverResult")["text"],
              "Program upgrade finished successfully . (receiver's report checked)");
    // The absent device is said, and no receiver is made up for it.
    EXPECT_TRUE(resultOf("gone", "receiverResult").is_null());
    const nlohmann::json absent = resultOf("gone", "deviceAbsent");
    EXPECT_EQ(absent["state"], "no device") << absent;
    EXPECT_EQ(absent["failed"], 0) << absent;

    // The bays' results in the order of their ports, then the command's.
    ASSERT_GE(lines.size(), 4U);
    const std::size_t n = lines.size();
    const std::vector<std::pair<std::string, bool>> bays = {
        {"p", true}, {"e", true}, {"gone", false}};
    for (std::size_t k = 0; k < bays.size(); ++k) {
        const auto& line = lines[n - 4 + k];
        EXPECT_EQ(line["event"], "bayResult") << line;
        EXPECT_EQ(line["bay"], bays[k].first) << line;
        EXPECT_EQ(line["ok"], bays[k].second) << line;
        EXPECT_EQ(line["state"], bays[k].second ? "done" : "no device") << line;
    }
    const auto& result = lines.back();
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["command"], "station");
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["exitCode"], 1);
    EXPECT_EQ(result["done"], 2);
    EXPECT_EQ(result["failed"], 0);
    EXPECT_EQ(result["noReceiver"], 0);
    EXPECT_EQ(result["couldNotRun"], 1);
    EXPECT_EQ(result["summary"], "Receivers done: 2, failed: 0; bays that could not run: 1");
}

struct TerminalCase {
    const char* name;
    unsigned short columns;
    unsigned short rows;
    bool redrawn;
};

class StationTerminalTest : public StationCommandTest,
                            public ::testing::WithParamInterface<TerminalCase> {};

// On a terminal the bays are redrawn in place only when they all fit on the screen, and no line
// is ever as wide as the terminal: a wrapped line would move every later redraw.
TEST_P(StationTerminalTest, RedrawsOnlyWhatFitsTheScreen) {
    const std::string image = Image();
    std::vector<std::string> arguments = {"station", "--once"};
    for (const char* bay : {"a", "b", "c", "d"}) {
        arguments.push_back("--port");
        arguments.push_back(std::string(bay) + "=/dev/stbflash-none-" + bay);
    }
    arguments.push_back(image);
    const ProgramRun run =
        RunOnTerminal(STBFLASH_PATH, arguments, GetParam().columns, GetParam().rows);
    ASSERT_EQ(run.exitCode, 1) << run.out;
    EXPECT_EQ(run.out.find("\x1b[") != std::string::npos, GetParam().redrawn) << run.out;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // What the terminal shows of the line: without the cursor controls and the CR.
        for (const char* control : {"\r", "\x1b[K", "\x1b[4A"}) {
            for (std::size_t at; (at = line.find(control)) != std::string::npos;) {
                line.erase(at, std::string(control).size());
            }
        }
        // The totals come after the last redraw, whole.
        if (line.rfind("Receivers done:", 0) != 0) {
            EXPECT_LT(line.size(), GetParam().redrawn ? GetParam().columns : 1000u) << line;
        }
    }
    EXPECT_NE(run.out.find("Receivers done: 0, failed: 0; bays that could not run: 4"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("no device"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, StationTerminalTest,
                         ::testing::Values(TerminalCase{"NarrowScreen", 40, 24, true},
                                           TerminalCase{"LowScreen", 80, 4, false}),
                         test::CaseName());

// A window made too low for the bays while they run: the view stops redrawing in place and goes
// on with a line per change, so the end shows each bay's last line and the totals as printed.
TEST_F(StationCommandTest, AWindowMadeTooLowDuringTheRunGetsALinePerChange) {
    const std::string image = Image();
    SimulatedReceiver packet(ReceiverOptions(sim::Generation::Packet, 0, BRIEF_BURN_KIBPS));
    SimulatedReceiver echo(ReceiverOptions(sim::Generation::Echo, 0, BRIEF_BURN_KIBPS));
    bool resized = false;
    const ProgramRun run =
        RunOnTerminal(STBFLASH_PATH,
                      {"station", "--once", "--port", "a=" + packet.device(), "--port",
                       "b=" + echo.device(), image},
                      80, 24, [&resized](int master, const std::string& out) {
                          // Once the bays have been redrawn in place, the window is made two rows
                          // high.
                          if (!resized && out.find("\x1b[2A") != std::string::npos) {
                              winsize size{};
                              size.ws_col = 80;
                              size.ws_row = 2;
                              resized = ioctl(master, TIOCSWINSZ, &size) == 0;
                          }
                      });
    ASSERT_EQ(run.exitCode, 0) << run.out;
    ASSERT_TRUE(resized) << run.out;
    const std::string printed = run.out.substr(run.out.rfind('\x1b'));
    for (const char* bay : {"\r\na ", "\r\nb "}) {
        EXPECT_NE(printed.find(bay), std::string::npos) << bay << " in\n" << printed;
    }
    EXPECT_NE(printed.find("Receivers done: 2, failed: 0"), std::string::npos) << printed;
}

// What a terminal shows after output: its lines, top to bottom, as the cursor controls the view
// uses (CR, LF, erase to the end of the line, up N lines) leave them.
std::vector<std::string> Screen(const std::string& output) {
    std::vector<std::string> rows(1);
    std::size_t row = 0;
    std::size_t column = 0;
    for (std::size_t k = 0; k < output.size(); ++k) {
        const char c = output[k];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            if (++row == rows.size()) {
                rows.emplace_back();
            }
        } else if (c == '\x1b' && k + 1 < output.size() && output[k + 1] == '[') {
            std::size_t end = k + 2;
            while (end < output.size() && std::isdigit(static_cast<unsigned char>(output[end]))) {
                ++end;
            }
            const std::string number = output.substr(k + 2, end - k - 2);
            if (end < output.size() && output[end] == 'A') {
                row -= std::min(row, number.empty() ? std::size_t{1} : std::stoul(number));
            } else if (end < output.size() && output[end] == 'K') {
                rows[row].resize(std::min(rows[row].size(), column));
            }
            k = end;
        } else {
            if (rows[row].size() <= column) {
                rows[row].resize(column + 1, ' ');
            }
            rows[row][column++] = c;
        }
    }
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

// Ctrl-C on a terminal: the note is drawn below the bays, and the run ends with one block of
// them, the note and the totals, with nothing left over from the lines drawn before.
TEST_F(StationCommandTest, CtrlCOnATerminalEndsWithOneCleanBlockAndTheNote) {
    const std::string image = Image();
    PtyPair first;  // lines with nothing listening: both bays wait
    PtyPair second;
    bool interrupted = false;
    const ProgramRun run = RunOnTerminal(
        STBFLASH_PATH,
        {"station", "--port", "a=" + first.slavePath(), "--port", "b=" + second.slavePath(), image},
        100, 24, [&interrupted](int master, const std::string& out) {
            // Once the bays have been drawn and redrawn, the person presses Ctrl-C.
            if (!interrupted && out.find("\x1b[2A") != std::string::npos) {
                interrupted = write(master, "\x03", 1) == 1;
            }
        });
    ASSERT_TRUE(interrupted) << run.out;
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::string> screen = Screen(run.out);
    ASSERT_EQ(screen.size(), 4u) << run.out;
    EXPECT_EQ(screen[0].rfind("a  " + first.slavePath(), 0), 0u) << screen[0];
    EXPECT_NE(screen[0].find("stopped"), std::string::npos) << screen[0];
    EXPECT_EQ(screen[1].rfind("b  " + second.slavePath(), 0), 0u) << screen[1];
    EXPECT_EQ(screen[2],
              "Interrupted: every bay stops at its next step; a burn carries on to its end.");
    EXPECT_EQ(screen[3], "Receivers done: 0, failed: 0");
}

TEST_F(StationCommandTest, CtrlCStopsATransferringBayAndLetsABurningBayFinish) {
    const std::string image = Image();
    SimulatedReceiver transferring(ReceiverOptions(sim::Generation::Packet, TRANSFER_PACE_BAUD));
    SimulatedReceiver burning(ReceiverOptions(sim::Generation::Echo, 0, SLOW_BURN_KIBPS));
    const std::string records = dir_.File("jobs.sqlite");
    BackgroundProgram station(
        STBFLASH_PATH,
        {"station", "--records", records, "--port", "slow=" + transferring.device(), "--port",
         "burner=" + burning.device(), image},
        dir_.File("out.txt"));
    ASSERT_TRUE(station.started());
    ASSERT_TRUE(station.WaitFor(" burning ", STATE_WAIT_MS)) << station.Output();
    station.Interrupt();
    EXPECT_EQ(station.Wait(END_WAIT_MS), 0) << station.Output();

    const std::string output = station.Output();
    EXPECT_NE(output.find("Interrupted"), std::string::npos) << output;
    EXPECT_NE(output.find("Receivers done: 1, failed: 0, cancelled: 1\n"), std::string::npos)
        << output;
    // The records count as the station does: the cut transfer cancelled, not failed.
    EXPECT_EQ(RecordedBays(records, "--cancelled"), std::vector<std::string>{"slow"});
    EXPECT_EQ(RecordedBays(records, "--failed"), std::vector<std::string>{});
    EXPECT_EQ(burning.sim->burnCount(), 1);
    EXPECT_TRUE(burning.sim->Flash() == Upgraded(burning));
    EXPECT_EQ(transferring.sim->burnCount(), 0);
    EXPECT_TRUE(transferring.sim->Flash() == transferring.before);
    EXPECT_NE(output.find("stopped"), std::string::npos) << output;
}

struct ImageLostCase {
    const char* name;
    bool deleted;  // else another file is copied over the image
    const char* found;
};

class StationImageLostTest : public StationCommandTest,
                             public ::testing::WithParamInterface<ImageLostCase> {};

// The image changes under a running station while one bay burns and another waits: the burn
// is finished, the bay that then finds the image changed books no failure and keeps no record,
// the waiting bay takes no receiver, the station says once what happened and what to do, and
// ends as a station that could not run.
TEST_P(StationImageLostTest, EveryBayEndsAfterItsJobAndNoPhantomFailureIsBooked) {
    const std::string image = Image();
    sim::SimOptions options = ReceiverOptions(sim::Generation::Echo, 0, SLOW_BURN_KIBPS);
    options.nextBoxAfterMs = 3600000;  // rebooted, it runs its firmware: the bay takes it as gone
    SimulatedReceiver burning(options);
    PtyPair empty;
    const std::string records = dir_.File("jobs.sqlite");
    BackgroundProgram station(
        STBFLASH_PATH,
        {"station", "--records", records, "--port", "burner=" + burning.device(), "--port",
         "empty=" + empty.slavePath(), image},
        dir_.File("out.txt"));
    ASSERT_TRUE(station.started());
    ASSERT_TRUE(station.WaitFor(" burning ", STATE_WAIT_MS)) << station.Output();
    if (GetParam().deleted) {
        std::filesystem::remove(image);
    } else {
        std::filesystem::copy_file(image, dir_.File("copy.abs"));
        std::fstream(dir_.File("copy.abs"), std::ios::in | std::ios::out | std::ios::binary)
            .write("\xff", 1);
        std::filesystem::rename(dir_.File("copy.abs"), image);
    }
    EXPECT_EQ(station.Wait(END_WAIT_MS), 1) << station.Output();

    const std::string output = station.Output();
    const std::string note = std::string("The image file changed since it was checked: ") +
                             GetParam().found +
                             " Every bay ends after the job it is in; restart the station with "
                             "the image you mean.";
    const std::size_t said = output.find(note);
    EXPECT_NE(said, std::string::npos) << output;
    EXPECT_EQ(output.find(note, said + 1), std::string::npos) << output;
    EXPECT_NE(output.find("Receivers done: 1, failed: 0\n"), std::string::npos) << output;
    EXPECT_EQ(burning.sim->burnCount(), 1);
    EXPECT_TRUE(burning.sim->Flash() == Upgraded(burning));

    const std::vector<std::string> bays = RecordedBays(records);
    EXPECT_EQ(bays, std::vector<std::string>{"burner"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StationImageLostTest,
    ::testing::Values(
        ImageLostCase{"CopiedOver", false,
                      "The image file has changed since it was checked, please open it again!"},
        ImageLostCase{"Deleted", true, "Can not open file!"}),
    test::CaseName());

// The handshake's full tries on an empty bay: labelled slow.
class StationSlowTest : public StationCommandTest {};

// With --once a bay that never sees a receiver has none: neither done nor failed, no record,
// and the station's exit code is the other bays'.
TEST_F(StationSlowTest, ABayThatNeverSeesAReceiverHasNoReceiverAndKeepsNoRecord) {
    const std::string image = Image();
    SimulatedReceiver packet(ReceiverOptions(sim::Generation::Packet));
    PtyPair empty;
    const std::string records = dir_.File("jobs.sqlite");
    const ProgramRun run =
        Station("--once --records " + records + " --port full=" + packet.device() +
                " --port empty=" + empty.slavePath() + " " + image);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(packet.sim->Flash() == Upgraded(packet));
    EXPECT_NE(run.out.find("Receivers done: 1, failed: 0; bays without a receiver: 1"),
              std::string::npos)
        << run.out;
    std::istringstream lines(run.out);
    std::string last;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("empty ", 0) == 0) {
            last = line;
        }
    }
    EXPECT_NE(last.find("no receiver"), std::string::npos) << run.out;
    EXPECT_NE(last.find("failed 0"), std::string::npos) << last;

    const std::vector<std::string> bays = RecordedBays(records);
    EXPECT_EQ(bays, std::vector<std::string>{"full"});
}

}  // namespace
}  // namespace stb::test
