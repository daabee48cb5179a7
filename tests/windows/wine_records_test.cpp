// The job records of the Windows programs under Wine: a station of two bays (both generations)
// keeps a record of each job in the local application data folder, listed by the Windows and
// the Linux history alike and copied once to a PostgreSQL server named in the roaming
// settings; several Windows programs writing one records file lose nothing; an sslmode that
// demands TLS, which the Windows build lacks, is refused with that reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "records/record_store.h"
#include "tests/records/postgres_server.h"
#include "tests/records/record_samples.h"
#include "tests/station/station_fixture.h"
#include "tests/windows/kept_records.h"
#include "tests/windows/wine_support.h"

namespace stb::test {
namespace {

constexpr int WRITER_WAIT_MS = 60000;

// The JSON object of each line of a history's output.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
    std::vector<nlohmann::json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            objects.push_back(nlohmann::json::parse(line, nullptr, false));
        }
    }
    return objects;
}

class WindowsRecordsTest : public StationTest {
  protected:
    // The Windows programs find their records where Windows says, not where a variable says.
    void SetUp() override { unsetenv("STBFLASH_RECORDS"); }

    ProgramRun Stbflash(const std::string& arguments, const std::string& environment = "") {
        return RunUnderWine(STBFLASH_EXE_PATH, arguments, dir_.File("stdout.txt"),
                            dir_.File("stderr.txt"), environment);
    }

    // The prefix's user folder: the one under drive_c/users that is not the shared one.
    static std::filesystem::path UserFolder() {
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(WinePrefix() + "/drive_c/users", error)) {
            if (entry.is_directory() && entry.path().filename() != "Public") {
                return entry.path();
            }
        }
        ADD_FAILURE() << "the Wine prefix has no user folder";
        return {};
    }
};

TEST_F(WindowsRecordsTest, AStationsJobsAreListedByBothHistoriesAndCopiedToTheServerOnce) {
    AllcodeJob(true);
    SimulatedReceiver packet(ReceiverOptions(sim::Generation::Packet));
    SimulatedReceiver echo(ReceiverOptions(sim::Generation::Echo));
    WineComPort packetPort(51, packet.device());
    WineComPort echoPort(52, echo.device());
    const ProgramRun station =
        Stbflash("station --once --type allcode --port p=" + packetPort.name() +
                 " --port e=" + echoPort.name() + " " + WindowsPath(dir_.File("newer.abs")));
    ASSERT_EQ(station.exitCode, 0) << station.out << station.err;

    const ProgramRun history = Stbflash("history --json");
    ASSERT_EQ(history.exitCode, 0) << history.err;
    const std::vector<nlohmann::json> listed = JsonLines(history.out);
    ASSERT_EQ(listed.size(), 2u) << history.out;
    std::set<std::string> ports;
    std::set<std::string> uuids;
    for (const nlohmann::json& record : listed) {
        ASSERT_FALSE(record.is_discarded()) << history.out;
        EXPECT_EQ(record["program"], "stbflash") << record;
        EXPECT_EQ(record["succeeded"], true) << record;
        ports.insert(record["port_device"].get<std::string>());
        uuids.insert(record["uuid"].get<std::string>());
    }
    EXPECT_EQ(ports, (std::set<std::string>{"COM51", "COM52"}));

    // The records file is in the local application data folder, and Linux reads it as it is.
    const std::filesystem::path file = UserFolder() / "AppData/Local/stbflash/jobs.sqlite";
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
    const ProgramRun onLinux =
        RunProgram(LINUX_STBFLASH_PATH, "history --json --records " + file.string(),
                   dir_.File("linux.txt"), dir_.File("linux-err.txt"));
    ASSERT_EQ(onLinux.exitCode, 0) << onLinux.err;
    const std::vector<nlohmann::json> read = JsonLines(onLinux.out);
    ASSERT_EQ(read.size(), listed.size()) << onLinux.out;
    for (std::size_t k = 0; k < read.size(); ++k) {
        EXPECT_EQ(read[k], listed[k]);
    }

    // The server named in settings.conf of the roaming folder gets each record once.
    PostgresServer server;
    ASSERT_TRUE(server.ready()) << server.failure();
    const std::filesystem::path settings = UserFolder() / "AppData/Roaming/stbflash";
    std::filesystem::create_directories(settings);
    std::ofstream(settings / "settings.conf") << "records-server = " << server.Url() << "\r\n";
    for (const char* copied : {"2 record(s) copied", "0 record(s) copied"}) {
        const ProgramRun push = Stbflash("history --push");
        ASSERT_EQ(push.exitCode, 0) << push.out << push.err;
        EXPECT_EQ(push.out.rfind(copied, 0), 0u) << push.out;
        EXPECT_EQ((push.out + push.err).find(PostgresServer::PASSWORD), std::string::npos);
    }
    EXPECT_EQ(server.QueryValue("SELECT count(*) FROM stbflash_jobs"), "2");
    std::set<std::string> onServer;
    for (const std::string& uuid : uuids) {
        if (server.QueryValue("SELECT count(*) FROM stbflash_jobs WHERE uuid = '" + uuid + "'") ==
            "1") {
            onServer.insert(uuid);
        }
    }
    EXPECT_EQ(onServer, uuids);
}

TEST_F(WindowsRecordsTest, EveryOptionOfHistoryListsAFileMadeOnLinuxAsTheLinuxHistoryDoes) {
    const std::string file = dir_.File("jobs.sqlite");
    {
        records::RecordStore store;
        ASSERT_TRUE(store.Open(file).ok());
        for (int n = 0; n < 10; ++n) {
            ASSERT_TRUE(store.Add(SampleRecord(n % 2 == 0 ? "upgrade" : "dump", n)).ok());
        }
    }
    const char* const options[] = {
        "",
        "--json",
        "--csv",
        "--failed --json",
        "--port /dev/ttyUSB1 --csv",
        "--limit 3 --json",
        "--since 2026-12-01 --failed",
        "--since 2027-01-01",
    };
    for (const char* option : options) {
        const std::string arguments = "history --records " + file + " " + option;
        const ProgramRun onLinux = RunProgram(LINUX_STBFLASH_PATH, arguments,
                                              dir_.File("linux.txt"), dir_.File("linux-err.txt"));
        const ProgramRun onWindows =
            Stbflash("history --records " + WindowsPath(file) + " " + option);
        ASSERT_EQ(onLinux.exitCode, 0) << option << onLinux.err;
        EXPECT_EQ(onWindows.exitCode, 0) << option << onWindows.err;
        // CSV's line ends are its own, CR LF on either system (a CR more would be a fault); the
        // other output's LF the Windows console's text mode makes CR LF.
        const bool csv = std::string(option).find("--csv") != std::string::npos;
        std::string windowsOut;
        for (std::size_t k = 0; k < onWindows.out.size(); ++k) {
            if (csv || onWindows.out.compare(k, 2, "\r\n") != 0) {
                windowsOut += onWindows.out[k];
            }
        }
        EXPECT_EQ(windowsOut, onLinux.out) << option;
    }
}

TEST_F(WindowsRecordsTest, TwoWindowsProgramsWritingOneFileAtOnceLoseNoRecord) {
    constexpr int WRITERS = 2;
    constexpr int EACH = 60;
    const std::string file = dir_.File("jobs.sqlite");
    const std::string start = dir_.File("start");
    setenv("WINEPREFIX", WinePrefix().c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    std::vector<std::unique_ptr<BackgroundProgram>> writers;
    for (int w = 0; w < WRITERS; ++w) {
        writers.push_back(std::make_unique<BackgroundProgram>(
            WINE_PROGRAM_PATH,
            std::vector<std::string>{RECORDS_WRITER_PATH, WindowsPath(file), WindowsPath(start),
                                     std::to_string(w), std::to_string(EACH)},
            dir_.File("writer" + std::to_string(w) + ".txt")));
    }
    for (const auto& writer : writers) {
        ASSERT_TRUE(writer->WaitFor("ready", WRITER_WAIT_MS)) << writer->Output();
    }
    std::ofstream(start) << "go\n";
    for (const auto& writer : writers) {
        EXPECT_EQ(writer->Wait(WRITER_WAIT_MS), 0) << writer->Output();
    }
    std::set<std::string> uuids;
    for (const records::JobRecord& record : KeptRecords(file)) {
        uuids.insert(record.uuid);
    }
    EXPECT_EQ(uuids.size(), std::size_t{WRITERS * EACH});
}

TEST_F(WindowsRecordsTest, AnSslmodeThatDemandsTlsIsRefusedWithThatReason) {
    const std::string file = dir_.File("jobs.sqlite");
    {
        records::RecordStore store;
        ASSERT_TRUE(store.Open(file).ok());
        ASSERT_TRUE(store.Add(SampleRecord("upgrade", 1)).ok());
    }
    struct Case {
        const char* query;
        const char* environment;
        const char* mode;
    };
    const Case cases[] = {
        {"?sslmode=require", "", "require"},
        {"?sslmode=verify-full", "", "verify-full"},
        {"", "PGSSLMODE=verify-ca ", "verify-ca"},
    };
    for (const Case& c : cases) {
        const ProgramRun push =
            Stbflash("history --push --records " + WindowsPath(file) +
                         " --records-server 'postgresql://stbtest:secret@127.0.0.1:9/postgres" +
                         c.query + "'",
                     c.environment);
        EXPECT_EQ(push.exitCode, 1) << c.mode << push.out << push.err;
        EXPECT_NE(push.err.find(std::string("sslmode=") + c.mode +
                                " demands TLS, and this build of stbflash has none"),
                  std::string::npos)
            << push.err;
        EXPECT_EQ(push.err.find("secret"), std::string::npos) << push.err;
    }
}

}  // namespace
}  // namespace stb::test
