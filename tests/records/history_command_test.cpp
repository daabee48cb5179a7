// `stbflash history` as a process on a real records file: the table, the filters, JSON lines
// and CSV, a damaged file, and --push to a real PostgreSQL server that goes away and comes back.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "records/record_store.h"
#include "tests/image/image_test_support.h"
#include "tests/records/postgres_server.h"
#include "tests/records/record_samples.h"
#include "tests/records/unprivileged_user.h"
#include "tests/support/program_run.h"

namespace stb::test {
namespace {

class HistoryCommandTest : public ::testing::Test {
  protected:
    std::string Records() const { return dir_.File("jobs.sqlite"); }

    void AddJobs(int from, int count) {
        for (int n = from; n < from + count; ++n) {
            Add(SampleRecord("upgrade", n));
        }
    }

    void Add(const records::JobRecord& record) {
        records::RecordStore store;
        ASSERT_TRUE(store.Open(Records()).ok());
        ASSERT_TRUE(store.Add(record).ok());
    }

    // Runs sql on the records file as any other program could.
    void Alter(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Records().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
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

// A cancelled job is neither failed nor done: --failed leaves it out, --cancelled finds it alone,
// and the table says it was cancelled.
TEST_F(HistoryCommandTest, CancelledJobsAreShownAndFoundApartFromFailedOnes) {
    AddJobs(0, 10);  // 4 and 9 failed
    records::JobRecord cancelled = SampleRecord("upgrade", 10);
    cancelled.succeeded = false;
    cancelled.resultCode = RC_USER_CANCELED;
    cancelled.resultText = "download: User canceled the operate";
    Add(cancelled);

    const ProgramRun failed = History("--failed --json");
    ASSERT_EQ(failed.exitCode, 0) << failed.err;
    std::vector<std::string> uuids;
    for (const std::string& line : Lines(failed.out)) {
        uuids.push_back(nlohmann::json::parse(line)["uuid"]);
    }
    EXPECT_EQ(uuids, (std::vector<std::string>{SampleRecord("upgrade", 9).uuid,
                                               SampleRecord("upgrade", 4).uuid}));

    const ProgramRun found = History("--cancelled");
    ASSERT_EQ(found.exitCode, 0) << found.err;
    const std::vector<std::string> lines = Lines(found.out);
    ASSERT_EQ(lines.size(), 2u) << found.out;
    EXPECT_NE(lines[1].find("CANCELLED: download: User canceled the operate"), std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[1].find("FAILED"), std::string::npos) << lines[1];

    EXPECT_EQ(History("--failed --cancelled").exitCode, 2);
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

TEST_F(HistoryCommandTest, PushNamesASettingThatSetsNothingWithTheNearestSetting) {
    AddJobs(0, 1);
    std::ofstream(dir_.File("settings.conf")) << "records_server = postgresql://s@db/records\n";
    const ProgramRun run = History("--push");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("stbflash: settings file " + dir_.File("settings.conf") +
                                ": \"records_server\" is not a setting; did you mean "
                                "\"records-server\"?\nstbflash: no records server",
                            0),
              0u)
        << run.err;
}

TEST_F(HistoryCommandTest, ADamagedRecordIsNamedOnceAndTheOthersAreListed) {
    AddJobs(0, 3);
    const records::JobRecord damaged = SampleRecord("upgrade", 1);
    Alter("UPDATE jobs SET before_chunks = '{' WHERE uuid = '" + damaged.uuid + "'");
    for (const char* format : {"", "--csv", "--json"}) {
        SCOPED_TRACE(format);
        const ProgramRun run = History(format);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "stbflash: records file " + Records() + ": the record " + damaged.uuid +
                               " is damaged; it is left out\n");
        EXPECT_EQ(run.out.find(damaged.uuid), std::string::npos);
        EXPECT_EQ(Lines(run.out).size(), std::string(format) == "--json" ? 2u : 3u) << run.out;
    }
}

TEST_F(HistoryCommandTest, AFileThatMayOnlyBeReadIsShown) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run history as another user";
    }
    // A folder and file of root's that the unprivileged user may read but not write, and the
    // program beside them, wherever the build tree lies.
    char pattern[] = "/var/tmp/stbflash-records-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    const std::string path = folder + "/jobs.sqlite";
    {
        records::RecordStore store;
        ASSERT_TRUE(store.Open(path).ok());
        ASSERT_TRUE(store.Add(SampleRecord("upgrade", 7)).ok());
    }
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    const std::string program = RunnableCopy(STBFLASH_PATH, folder);
    ASSERT_NE(program, "");
    const ProgramRun run =
        RunProgram(AsUnprivilegedUser() + program, "history --csv --records " + path,
                   dir_.File("out.txt"), dir_.File("err.txt"));
    RemoveFolder(folder);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(SampleRecord("upgrade", 7).uuid), std::string::npos) << run.out;
}

// A record whose texts would set a terminal's title, clear it, colour it and split its lines.
records::JobRecord HostileRecord() {
    records::JobRecord hostile = SampleRecord("upgrade", 4);
    hostile.imagePath = "/srv/\x1b]0;owned\x07.abs";
    hostile.imageSnText = "SN: \x1b[2J";
    hostile.resultText = "collect_info: \x1b[31mred\r\nsecond line";
    hostile.bay =
        "=bay\x9b"
        "1";
    return hostile;
}

TEST_F(HistoryCommandTest, TextsFromRecordsReachTheTerminalEscaped) {
    Add(HostileRecord());
    const ProgramRun run = History("");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 2u) << "the heading and one line for the record";
    for (const char control : {'\x1b', '\x07', '\r', '\x9b'}) {
        EXPECT_EQ(run.out.find(control), std::string::npos) << run.out;
    }
    EXPECT_NE(run.out.find("\\x1B]0;owned\\x07.abs"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("SN: \\x1B[2J"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("bay\\x9B1"), std::string::npos) << run.out;
}

TEST_F(HistoryCommandTest, CsvCellsThatASpreadsheetWouldRunAreKeptAsText) {
    records::JobRecord formulas = SampleRecord("upgrade", 0);
    formulas.imagePath = "=cmd|' /C calc'!A0";
    formulas.imageSnText = "+1+1";
    formulas.bay = "-2";
    formulas.host = "@SUM(A1)";
    formulas.upgradeType = "\tallcode";
    formulas.portName = "\r=1";
    formulas.receiverSnText = "7726K1 = HW.B";  // a formula sign inside is harmless
    Add(formulas);
    const ProgramRun run = History("--csv");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A tab or CR that opens a cell is guarded, then written escaped as every control byte is.
    for (const char* cell : {",'=cmd|' /C calc'!A0,", ",'+1+1,", ",'-2,", ",'@SUM(A1),",
                             ",'\\x09allcode,", ",'\\x0D=1,", ",7726K1 = HW.B,"}) {
        EXPECT_NE(run.out.find(cell), std::string::npos) << cell << "\n" << run.out;
    }
}

TEST_F(HistoryCommandTest, CsvWritesTextsFromRecordsEscapedAsTheTableDoes) {
    Add(HostileRecord());
    const ProgramRun run = History("--csv");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> rows = Lines(run.out);
    ASSERT_EQ(rows.size(), 2u) << "one line per record";
    for (const std::string& row : rows) {
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(row.back(), '\r');
        for (const char control : {'\x1b', '\x07', '\x9b'}) {
            EXPECT_EQ(row.find(control), std::string::npos) << row;
        }
        EXPECT_EQ(row.find('\r'), row.size() - 1) << row;
    }
    for (const char* cell :
         {",/srv/\\x1B]0;owned\\x07.abs,", ",SN: \\x1B[2J,",
          ",collect_info: \\x1B[31mred\\x0D\\x0Asecond line,", ",'=bay\\x9B1,"}) {
        EXPECT_NE(rows[1].find(cell), std::string::npos) << cell << "\n" << rows[1];
    }
}

// Where the table is too wide, a failure's whole reason is wrapped onto lines of its own below
// its row: a line lead reads the reason first, never cut to "FAILED: Time o...".
TEST_F(HistoryCommandTest, TheTableFitsAnEightyColumnTerminalWithEveryReasonWhole) {
    records::JobRecord wide = SampleRecord("upgrade", 4);
    wide.portDevice = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    wide.bay = "bench 3, left";
    wide.resultText =
        "collect_info: SW is not designed for this HW, please change back to "
        "offical SW!";
    Add(wide);
    AddJobs(0, 3);
    const std::string reason = "FAILED: " + wide.resultText;
    for (const unsigned short columns : {80, 60, 300}) {
        SCOPED_TRACE(columns);
        const ProgramRun run =
            RunOnTerminal(STBFLASH_PATH, {"history", "--records", Records()}, columns, 24);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        std::vector<std::string> lines;
        for (std::string line : Lines(run.out)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            EXPECT_LT(line.size(), columns) << line;
            lines.push_back(line);
        }
        ASSERT_GE(lines.size(), 5u) << run.out;
        EXPECT_EQ(lines[0].rfind("started (UTC)", 0), 0u) << lines[0];
        if (columns == 300) {
            ASSERT_EQ(lines.size(), 5u) << run.out;
            EXPECT_NE(lines[1].find(wide.portDevice), std::string::npos) << "room for it whole";
            EXPECT_NE(lines[1].find(reason), std::string::npos) << lines[1];
            continue;
        }
        EXPECT_EQ(lines[1].substr(lines[1].size() - 6), "FAILED") << lines[1];
        std::string below;
        std::size_t k = 2;
        for (; k < lines.size() && lines[k].rfind("    ", 0) == 0; ++k) {
            below += (below.empty() ? "" : " ") + lines[k].substr(4);
        }
        EXPECT_EQ(below, wide.resultText) << run.out;
        EXPECT_EQ(lines.size() - k, 3u) << "one line for each job that went well";
    }
}

TEST_F(HistoryCommandTest, NoMatchAndALimitOfNoneAreSaidInWords) {
    AddJobs(0, 2);
    const ProgramRun none = History("--port /dev/ttyS9");
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "No recorded job matches in " + Records() + ".\n");

    const ProgramRun zero = History("--limit 0");
    EXPECT_EQ(zero.exitCode, 2);
    EXPECT_NE(zero.err.find("--limit takes a number of jobs, 1 or more, not \"0\""),
              std::string::npos)
        << zero.err;
    EXPECT_EQ(zero.err.find("e+308"), std::string::npos) << zero.err;
}

TEST_F(HistoryCommandTest, ASecretUnderAnyKeyIsNeverShown) {
    PostgresServer server;
    ASSERT_TRUE(server.ready()) << server.failure();
    const std::string where = "stbtest@127.0.0.1:" + std::to_string(server.port()) + "/postgres";
    const std::string password = std::string("password=") + PostgresServer::PASSWORD;
    const struct {
        std::string query;  // what follows the '?'
        std::string shown;
        bool copies;  // whether the library takes the key and the push goes through
    } cases[] = {
        {"pass%77ord=" + std::string(PostgresServer::PASSWORD), "pass%77ord=***", true},
        {password + "&sslpassword=Kq4-passphrase", "password=***&sslpassword=***", true},
        {"PASSWORD=" + std::string(PostgresServer::PASSWORD), "PASSWORD=***", false},
    };
    int job = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        AddJobs(job++, 1);
        const ProgramRun run =
            History("--push --records-server 'postgresql://" + where + "?" + c.query + "'");
        const std::string said = run.out + run.err;
        EXPECT_EQ(run.exitCode, c.copies ? 0 : 1) << said;
        EXPECT_EQ(run.out, std::string(c.copies ? "1" : "0") +
                               " record(s) copied to postgresql://" + where + "?" + c.shown + "\n");
        EXPECT_EQ(said.find(PostgresServer::PASSWORD), std::string::npos) << said;
        EXPECT_EQ(said.find("Kq4-passphrase"), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace stb::test
