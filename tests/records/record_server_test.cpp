// Records copied to a real PostgreSQL server that the test starts: the table made on first use,
// each record there once however often it is copied, records kept while the server is down and
// copied once it is back, and the password in no message.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <chrono>
#include <string>

#include "records/record_server.h"
#include "records/record_store.h"
#include "tests/image/image_test_support.h"
#include "tests/records/postgres_server.h"
#include "tests/records/record_samples.h"
#include "tests/records/stalling_proxy.h"

namespace stb::test {
namespace {

using records::RecordsCode;
using records::RecordStore;

class RecordServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.ready()) << server_.failure();
        const records::RecordsStatus opened = store_.Open(dir_.File("jobs.sqlite"));
        ASSERT_TRUE(opened.ok()) << opened.reason;
    }

    void AddJobs(int from, int count) {
        for (int n = from; n < from + count; ++n) {
            ASSERT_TRUE(store_.Add(SampleRecord("upgrade", n)).ok());
        }
    }

    std::size_t Waiting() {
        std::vector<records::JobRecord> waiting;
        EXPECT_TRUE(store_.Unpushed(waiting).ok());
        return waiting.size();
    }

    std::string OnServer(const std::string& query) { return server_.QueryValue(query); }

    TempDir dir_;
    PostgresServer server_;
    RecordStore store_;
};

TEST_F(RecordServerTest, RecordsLandInATableMadeOnFirstUseWithTheirFields) {
    AddJobs(0, 3);
    std::size_t copied = 0;
    const records::RecordsStatus status = records::PushUnpushed(store_, server_.Url(), copied);
    ASSERT_TRUE(status.ok()) << status.reason;
    EXPECT_EQ(copied, 3u);
    EXPECT_EQ(Waiting(), 0u);
    EXPECT_EQ(OnServer("SELECT count(*) FROM stbflash_jobs"), "3");
    const records::JobRecord second = SampleRecord("upgrade", 1);
    const std::string where = " FROM stbflash_jobs WHERE uuid = '" + second.uuid + "'";
    EXPECT_EQ(OnServer("SELECT started_utc = '" + second.startedUtc + "'::timestamptz" + where),
              "t");
    EXPECT_EQ(OnServer("SELECT port_name" + where), second.portName);
    EXPECT_EQ(OnServer("SELECT before_chunks->1->>'name'" + where), "main");
    EXPECT_EQ(OnServer("SELECT after_loader_version" + where), "260");
    EXPECT_EQ(OnServer("SELECT stage_durations->2->>'ms'" + where), "371000");
    EXPECT_EQ(OnServer("SELECT succeeded" + where), "t");
    // The first sample has no report after the job.
    EXPECT_EQ(OnServer("SELECT after_chunks IS NULL FROM stbflash_jobs WHERE uuid = '" +
                       SampleRecord("upgrade", 0).uuid + "'"),
              "t");
}

TEST_F(RecordServerTest, ARecordCopiedAgainIsOnTheServerOnce) {
    AddJobs(0, 2);
    records::RecordServer direct;
    ASSERT_TRUE(direct.Connect(server_.Url()).ok());
    // As if a station had copied the first record but died before marking it.
    ASSERT_TRUE(direct.Put(SampleRecord("upgrade", 0)).ok());
    std::size_t copied = 0;
    ASSERT_TRUE(records::PushUnpushed(store_, server_.Url(), copied).ok());
    EXPECT_EQ(copied, 2u);
    ASSERT_TRUE(direct.Put(SampleRecord("upgrade", 1)).ok());
    EXPECT_EQ(OnServer("SELECT count(*) FROM stbflash_jobs"), "2");
}

TEST_F(RecordServerTest, RecordsMadeWhileTheServerIsDownAreCopiedOnceItIsBack) {
    AddJobs(0, 2);
    std::size_t copied = 0;
    ASSERT_TRUE(records::PushUnpushed(store_, server_.Url(), copied).ok());

    ASSERT_TRUE(server_.Stop()) << server_.failure();
    AddJobs(2, 3);
    const records::RecordsStatus down = records::PushUnpushed(store_, server_.Url(), copied);
    EXPECT_EQ(down.code, RecordsCode::ServerUnreachable);
    EXPECT_EQ(copied, 0u);
    EXPECT_NE(down.reason.find("3 record(s) wait to be copied"), std::string::npos) << down.reason;
    EXPECT_EQ(down.reason.find(PostgresServer::PASSWORD), std::string::npos) << down.reason;
    EXPECT_NE(down.reason.find("postgresql://stbtest:***@127.0.0.1"), std::string::npos)
        << down.reason;
    EXPECT_EQ(Waiting(), 3u);

    ASSERT_TRUE(server_.Start()) << server_.failure();
    AddJobs(5, 1);
    const records::RecordsStatus back = records::PushUnpushed(store_, server_.Url(), copied);
    ASSERT_TRUE(back.ok()) << back.reason;
    EXPECT_EQ(copied, 4u);
    EXPECT_EQ(Waiting(), 0u);
    EXPECT_EQ(OnServer("SELECT count(*) FROM stbflash_jobs"), "6");
    EXPECT_EQ(OnServer("SELECT count(DISTINCT uuid) FROM stbflash_jobs"), "6");
}

TEST_F(RecordServerTest, ARecordTheServerRefusesHoldsBackNoOtherAndTextIsMadeUtf8) {
    records::JobRecord latin = SampleRecord("upgrade", 0);
    latin.imageSnText = "SN: Gr\xfcn \xe2\x82";  // Latin-1 and a cut-off sequence
    latin.imagePath = "/srv/\xc3\xa9t\xe9.abs";
    records::JobRecord broken = SampleRecord("upgrade", 1);
    broken.uuid = "not-a-uuid";
    ASSERT_TRUE(store_.Add(latin).ok());
    ASSERT_TRUE(store_.Add(broken).ok());
    AddJobs(2, 1);
    std::size_t copied = 0;
    const records::RecordsStatus status = records::PushUnpushed(store_, server_.Url(), copied);
    EXPECT_EQ(status.code, RecordsCode::ServerRefused);
    EXPECT_NE(status.reason.find("not-a-uuid"), std::string::npos) << status.reason;
    EXPECT_NE(status.reason.find("1 record(s) wait to be copied"), std::string::npos)
        << status.reason;
    EXPECT_EQ(copied, 2u);
    EXPECT_EQ(Waiting(), 1u);
    const std::string where = " FROM stbflash_jobs WHERE uuid = '" + latin.uuid + "'";
    // One replacement for each byte that fits no sequence.
    EXPECT_EQ(OnServer("SELECT image_sn_text" + where), "SN: Gr\uFFFDn \uFFFD\uFFFD");
    EXPECT_EQ(OnServer("SELECT image_path" + where), "/srv/\xc3\xa9t\uFFFD.abs");
}

TEST_F(RecordServerTest, AWrongPasswordIsRefusedWithoutShowingIt) {
    AddJobs(0, 1);
    const std::string wrong = "wr0ng-Passw0rd";
    std::size_t copied = 0;
    const records::RecordsStatus status =
        records::PushUnpushed(store_, server_.UrlWithPassword(wrong), copied);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.reason.find("password authentication failed"), std::string::npos)
        << status.reason;
    EXPECT_EQ(status.reason.find(wrong), std::string::npos) << status.reason;
    EXPECT_EQ(Waiting(), 1u);
}

TEST_F(RecordServerTest, TheServersErrorTextReachesThePersonEscaped) {
    // Control bytes that set a terminal's title and split a line; the server repeats them in
    // its errors.
    const std::string hostile = "\x1b]0;owned\x07\r\nsecond line";
    const std::string shown = "\\x1B]0;owned\\x07\\x0D\\x0Asecond line";
    records::JobRecord record = SampleRecord("upgrade", 0);
    const struct {
        const char* name;
        std::string url;
        std::string uuid;
        RecordsCode code;
    } cases[] = {
        // The sign-in's refusal names the database asked for.
        {"at sign-in", server_.Url() + "%2F%1B%5D0%3Bowned%07%0D%0Asecond%20line", record.uuid,
         RecordsCode::ServerUnreachable},
        // A statement's refusal names the value it could not take.
        {"at a statement", server_.Url(), hostile, RecordsCode::ServerRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RecordStore store;
        ASSERT_TRUE(store.Open(dir.File("jobs.sqlite")).ok());
        record.uuid = c.uuid;
        ASSERT_TRUE(store.Add(record).ok());
        std::size_t copied = 0;
        const records::RecordsStatus status = records::PushUnpushed(store, c.url, copied);
        EXPECT_EQ(status.code, c.code) << status.reason;
        for (const char control : {'\x1b', '\x07', '\r', '\n'}) {
            EXPECT_EQ(status.reason.find(control), std::string::npos) << status.reason;
        }
        EXPECT_NE(status.reason.find(shown), std::string::npos) << status.reason;
        EXPECT_EQ(status.reason.find(PostgresServer::PASSWORD), std::string::npos) << status.reason;
    }
}

struct StallCase {
    const char* name;
    StallPoint stall;
    int limitSeconds;  // the exchange's own limit that must end the wait
    const char* operation;
};

TEST_F(RecordServerTest, AServerThatStallsMidExchangeIsGivenUpWithinTheExchangesLimit) {
    const StallCase cases[] = {
        {"after the server's first reply", StallPoint::AfterFirstReply,
         records::SERVER_CONNECT_TIMEOUT_S, "cannot connect: no answer within"},
        {"at the first statement", StallPoint::AtFirstStatement,
         records::SERVER_STATEMENT_TIMEOUT_S,
         "cannot set the statement time-out: no answer within"},
    };
    AddJobs(0, 2);
    for (const StallCase& c : cases) {
        SCOPED_TRACE(c.name);
        StallingProxy proxy(server_.port(), c.stall);
        ASSERT_NE(proxy.port(), 0);
        const std::string url = "postgresql://" + std::string(PostgresServer::USER) + ":" +
                                PostgresServer::PASSWORD +
                                "@127.0.0.1:" + std::to_string(proxy.port()) + "/postgres";
        const auto start = std::chrono::steady_clock::now();
        std::size_t copied = 0;
        const records::RecordsStatus status = records::PushUnpushed(store_, url, copied);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(proxy.stalled());
        EXPECT_EQ(status.code, RecordsCode::ServerUnreachable) << status.reason;
        EXPECT_NE(status.reason.find(c.operation), std::string::npos) << status.reason;
        EXPECT_EQ(status.reason.find(PostgresServer::PASSWORD), std::string::npos) << status.reason;
        EXPECT_LT(took, std::chrono::seconds(c.limitSeconds + 3));
        EXPECT_EQ(copied, 0u);
        EXPECT_EQ(Waiting(), 2u) << "the records wait for the next push";
    }
}

TEST_F(RecordServerTest, BothSnTextsAndARefusalsReasonReachTheServer) {
    AddJobs(4, 1);  // n = 4: a failed job, with its reason
    std::size_t copied = 0;
    const records::RecordsStatus status = records::PushUnpushed(store_, server_.Url(), copied);
    ASSERT_TRUE(status.ok()) << status.reason;
    const records::JobRecord want = SampleRecord("upgrade", 4);
    const std::string where = " FROM stbflash_jobs WHERE uuid = '" + want.uuid + "'";
    EXPECT_EQ(OnServer("SELECT image_sn_text" + where), want.imageSnText);
    EXPECT_EQ(OnServer("SELECT receiver_sn_text" + where), want.receiverSnText);
    EXPECT_EQ(OnServer("SELECT result_reason" + where), want.resultReason);
}

// The table as the first stbflash with a server made it, one SN column and no reason.
constexpr const char* FIRST_SERVER_TABLE =
    "CREATE TABLE stbflash_jobs (uuid uuid PRIMARY KEY, host text NOT NULL, program text NOT "
    "NULL, program_version text NOT NULL, started_utc timestamptz NOT NULL, ended_utc timestamptz "
    "NOT NULL, port_device text NOT NULL, port_name text NOT NULL, bay text NOT NULL, kind text "
    "NOT NULL, upgrade_type text NOT NULL, image_path text NOT NULL, image_size bigint NOT NULL, "
    "image_sha256 text NOT NULL, sn_text text NOT NULL, before_flash_id bigint, "
    "before_flash_size bigint, before_loader_version bigint, before_damaged boolean, "
    "before_chunks jsonb, after_flash_id bigint, after_flash_size bigint, after_loader_version "
    "bigint, after_damaged boolean, after_chunks jsonb, verification text NOT NULL, "
    "verification_result text NOT NULL, succeeded boolean NOT NULL, result_code bigint NOT NULL, "
    "result_text text NOT NULL, bytes_sent bigint NOT NULL, bytes_received bigint NOT NULL, "
    "block_misses bigint NOT NULL, stage_durations jsonb NOT NULL, received_utc timestamptz NOT "
    "NULL DEFAULT now())";

bool RunOnServer(const PostgresServer& server, const std::string& sql) {
    PGconn* connection = PQconnectdb(server.Url().c_str());
    PGresult* result = PQexec(connection, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    PQfinish(connection);
    return ok;
}

TEST_F(RecordServerTest, ATableOfTheFirstLayoutGainsTheNewColumnsAndKeepsTakingOldRows) {
    ASSERT_TRUE(RunOnServer(server_, FIRST_SERVER_TABLE));
    const std::string oldUuid = "0b7e4c2a-1f3d-4a5b-8c6d-000000000099";
    ASSERT_TRUE(
        RunOnServer(server_, "INSERT INTO stbflash_jobs SELECT '" + oldUuid +
                                 "', 'h', 'stbflash', '1.0', now(), now(), 'd', 'n', '', "
                                 "'upgrade', 'allcode', '/i.abs', 1, 'x', 'SN: old', NULL, NULL, "
                                 "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '', '', true, 0, "
                                 "'', 0, 0, 0, '[]'"));
    AddJobs(1, 1);
    std::size_t copied = 0;
    const records::RecordsStatus status = records::PushUnpushed(store_, server_.Url(), copied);
    ASSERT_TRUE(status.ok()) << status.reason;
    EXPECT_EQ(copied, 1u);
    EXPECT_EQ(OnServer("SELECT image_sn_text FROM stbflash_jobs WHERE uuid = '" + oldUuid + "'"),
              "SN: old");
    const records::JobRecord want = SampleRecord("upgrade", 1);
    EXPECT_EQ(
        OnServer("SELECT receiver_sn_text FROM stbflash_jobs WHERE uuid = '" + want.uuid + "'"),
        want.receiverSnText);
    // A station of the first version still copies its rows with their one SN column.
    EXPECT_TRUE(RunOnServer(server_,
                            "INSERT INTO stbflash_jobs (uuid, host, program, program_version, "
                            "started_utc, ended_utc, port_device, port_name, bay, kind, "
                            "upgrade_type, image_path, image_size, image_sha256, sn_text, "
                            "verification, verification_result, succeeded, result_code, "
                            "result_text, bytes_sent, bytes_received, block_misses, "
                            "stage_durations) VALUES (gen_random_uuid(), 'h', 'stbflash', '1.0', "
                            "now(), now(), 'd', 'n', '', 'upgrade', 'allcode', '/i.abs', 1, 'x', "
                            "'SN: old', '', '', true, 0, '', 0, 0, 0, '[]')"));
}

}  // namespace
}  // namespace stb::test
