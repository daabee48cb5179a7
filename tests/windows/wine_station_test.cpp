// `stbflash.exe station` under Wine: two bays, each on a COM port of the prefix that leads to a
// simulated receiver of its own generation, upgrade their receivers side by side, each bay's
// serial port and worker thread on the Windows side; and the names of one COM port.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/station/station_fixture.h"
#include "tests/windows/wine_support.h"

namespace stb::test {
namespace {

class WindowsStationTest : public StationTest {};

TEST_F(WindowsStationTest, TwoBaysOfBothGenerationsEachUpgradeTheirOwnReceiver) {
    AllcodeJob(true);
    SimulatedReceiver packet(ReceiverOptions(sim::Generation::Packet));
    SimulatedReceiver echo(ReceiverOptions(sim::Generation::Echo));
    WineComPort packetPort(38, packet.device());
    WineComPort echoPort(39, echo.device());
    const ProgramRun run =
        RunUnderWine(STBFLASH_EXE_PATH,
                     "station --once --json --type allcode --port p=" + packetPort.name() +
                         " --port e=" + echoPort.name() + " " + WindowsPath(dir_.File("newer.abs")),
                     dir_.File("stdout.txt"), dir_.File("stderr.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(packet.sim->Flash() == Upgraded(packet));
    EXPECT_TRUE(echo.sim->Flash() == Upgraded(echo));
    EXPECT_EQ(packet.sim->burnCount(), 1);
    EXPECT_EQ(echo.sim->burnCount(), 1);

    std::string last;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        last = line;
    }
    const nlohmann::json result = nlohmann::json::parse(last, nullptr, false);
    ASSERT_FALSE(result.is_discarded()) << last;
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["done"], 2) << last;
    EXPECT_EQ(result["failed"], 0) << last;
}

// Windows compares port names without case, and \\.\COM53 is COM53's long form: each pair
// is one device, refused before any bay starts.
TEST_F(WindowsStationTest, TwoNamesOfOneComPortAreRefusedAsOneDevice) {
    AllcodeJob(true);
    const std::string image = " " + WindowsPath(dir_.File("newer.abs"));
    for (const char* second : {"com53", "'\\\\.\\COM53'", "COM53"}) {
        const ProgramRun run =
            RunUnderWine(STBFLASH_EXE_PATH,
                         std::string("station --once --port a=COM53 --port b=") + second + image,
                         dir_.File("stdout.txt"), dir_.File("stderr.txt"));
        EXPECT_EQ(run.exitCode, 2) << second << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find("are one device, COM53; give each device to one bay only"),
                  std::string::npos)
            << second << "\n"
            << run.err;
    }
}

}  // namespace
}  // namespace stb::test
