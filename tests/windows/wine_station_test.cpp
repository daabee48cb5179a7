// `stbflash.exe station` under Wine: two bays, each on a COM port of the prefix that leads to a
// simulated receiver of its own generation, upgrade their receivers side by side, each bay's
// serial port and worker thread on the Windows side.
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

}  // namespace
}  // namespace stb::test
