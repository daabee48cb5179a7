// `stbflash history` as a process on a real records file: the table, the filters, JSON lines
// and CSV, a damaged file, and --push to a real PostgreSQL server that goes away and comes back.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "records/record_store.h"
#include "tests/image/image_test_support.h"
#include "tests/records/postgres_server.h"
#include "tests/records/record_samples.h"
#include "tests/support/program_run.h"

namespace stb::test {
namespace {

class HistoryCommandTest : public ::testing::Test {
  protected:
    std::string Records() const { return dir_.File("jobs.sqlite"); }

    void AddJobs(int from, int count) {
        records::RecordStore store;
        ASSERT_TRUE(store.Open(Records()).ok());
        for (int n = from; n < from + count; ++n) {
            ASSERT_TRUE(store.Add(SampleRecord("upgrade", n)).ok());
        }
    }

    ProgramRun History(const std::string& arguments) {
        return RunProgram(STBFLASH_PATH, "history --records " + Records() + " " + arguments,
                          dir_.File("out.txt"), dir_.File("err.txt"));
    }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    TempDir dir_;
};

TEST_F(HistoryCommandTest, TheTableShowsTheChosenJobsNewestFirst) {
    AddJobs(0, 10);
    const ProgramRun run = History("--failed --limit 1");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0].rfind("started (UTC)", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("2026-12-01 10:09:00"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("newer-9.abs"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("FAILED: chunk not found"), std::string::npos) << lines[1];

    const ProgramRun byPort = History("--port /dev/ttyUSB2 --since '2026-12-01 10:05'");
    ASSERT_EQ(byPort.exitCode, 0) << byPort.err;
    const std::vector<std::string> portLines = Lines(byPort.out);
    ASSERT_EQ(portLines.size(), 2u) << byPort.out;
    EXPECT_NE(portLines[1].find("newer-6.abs"), std::string::npos);
}

TEST_F(HistoryCommandTest, JsonLinesAndCsvCarryEveryField) {
    AddJobs(0, 3);
    const ProgramRun json = History("--json");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> objects = Lines(json.out);
    ASSERT_EQ(objects.size(), 3u);
    const nlohmann::json newest = nlohmann::json::parse(objects[0]);
    const records::JobRecord want = SampleRecord("upgrade", 2);
    EXPECT_EQ(newest["uuid"], want.uuid);
    EXPECT_EQ(newest["before"]["chunks"][0]["name"], "boot");
    EXPECT_EQ(newest["stages"][3]["ms"], 41000);
    EXPECT_EQ(nlohmann::json::parse(objects[2])["after"], nullptr);

    const ProgramRun csv = History("--csv --limit 1");
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const std::vector<std::string> rows = Lines(csv.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].rfind("uuid,host,program,program_version,started_utc,", 0), 0u) << rows[0];
    // The chunk list holds commas and quotes, so its field is quoted with the quotes doubled.
    EXPECT_NE(rows[1].find(",\"[{\"\"id\"\":3808428032,"), std::string::npos) << rows[1];

    EXPECT_EQ(History("--json --csv").exitCode, 2);
}

TEST_F(HistoryCommandTest, BadDatesAndDamagedFilesAreRefusedWithAReason) {
    AddJobs(0, 1);
    const ProgramRun date = History("--since yesterday");
    EXPECT_EQ(date.exitCode, 2);
    EXPECT_NE(date.err.find("--since takes a UTC date"), std::string::npos) << date.err;

    std::ofstream(Records(), std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
    const ProgramRun damaged = History("");
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.err.find(Records() +
                               ": cannot read the schema version: it is not a records database"),
              std::string::npos)
        << damaged.err;
}

TEST_F(HistoryCommandTest, PushCopiesWhatWaitedWhileTheServerWasDownExactlyOnce) {
    PostgresServer server;
    ASSERT_TRUE(server.ready()) << server.failure();
    AddJobs(0, 2);
    const std::string push = "--push --records-server " + server.Url();
    ProgramRun run = History(push);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "2 record(s) copied to postgresql://stbtest:***@127.0.0.1:" +
                           std::to_string(server.port()) + "/postgres\n");

    ASSERT_TRUE(server.Stop());
    AddJobs(2, 3);
    run = History(push);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("3 record(s) wait to be copied"), std::string::npos) << run.err;
    EXPECT_EQ((run.out + run.err).find(PostgresServer::PASSWORD), std::string::npos);

    ASSERT_TRUE(server.Start());
    // The server named in the settings file beside the records, as the wizard finds it.
    std::ofstream(dir_.File("settings.conf")) << "records-server = " << server.Url() << "\n";
    run = History("--push");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("3 record(s) copied", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find(PostgresServer::PASSWORD), std::string::npos);
    run = History("--push");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(server.QueryValue("SELECT count(*) FROM stbflash_jobs"), "5");
    EXPECT_EQ(server.QueryValue("SELECT count(DISTINCT uuid) FROM stbflash_jobs"), "5");
}

}  // namespace
}  // namespace stb::test
