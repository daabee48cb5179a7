// The copy to the server beside the jobs, on a real records file and the PostgreSQL server the
// tests start: a job's end does not wait for a server that cannot be reached, whose note still
// comes before the listener is gone; a listener that goes at once still copies its last record;
// a job that ends while a copy runs is copied right after it; and two listeners of one process on
// one file (a station's bays) leave each record on the server once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "records/record_server.h"
#include "records/record_store.h"
#include "records/records_listener.h"
#include "tests/image/image_test_support.h"
#include "tests/records/postgres_server.h"
#include "tests/records/stalling_proxy.h"

namespace stb::test {
namespace {

using Clock = std::chrono::steady_clock;

// Well under the connect timeout: what a job's end may take for its record.
constexpr Clock::duration JOB_END_BOUND =
    std::chrono::seconds(records::SERVER_CONNECT_TIMEOUT_S) / 4;

// A port on 127.0.0.1 that takes connections into its backlog and never answers: a server that
// cannot be reached within the connect timeout. closed leaves no socket there at all.
class LoopbackPort {
  public:
    explicit LoopbackPort(bool listening) {
        socket_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            (!listening || listen(socket_, 16) == 0)) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~LoopbackPort() { close(socket_); }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    std::string Url() const {
        return "postgresql://stbtest:secret-Zq81@127.0.0.1:" + std::to_string(port_) + "/postgres";
    }
    int port() const { return port_; }

  private:
    int socket_ = -1;
    int port_ = 0;
};

// Notes heard from any thread.
class HeardNotes {
  public:
    records::RecordNotes Sink() {
        return [this](const std::string& note) {
            const std::lock_guard<std::mutex> lock(mutex_);
            notes_.push_back(note);
        };
    }
    std::vector<std::string> Taken() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return notes_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> notes_;
};

class RecordCopyTest : public ::testing::Test {
  protected:
    std::unique_ptr<records::RecordsListener> Listener(const std::string& url,
                                                       const std::string& bay = "") {
        return std::make_unique<records::RecordsListener>(
            records::RecordsPlace{Records(), url},
            records::RecordContext{"stbflash", "1.1.03", bay, "SN: 7726K1 0042", false},
            notes_.Sink());
    }

    // One finished upgrade, as a bay's or the command line's job reports it.
    static void RunJob(records::RecordsListener& listener) {
        listener.JobStarted(
            {JobKind::Upgrade, "/dev/ttyUSB0", "/nonexistent/newer.abs", "allcode"});
        listener.JobEnded(JobKind::Upgrade, Outcome::Success());
    }

    void ExpectNoNotes() {
        for (const std::string& note : notes_.Taken()) {
            ADD_FAILURE() << note;
        }
    }

    std::string Records() const { return dir_.File("jobs.sqlite"); }

    std::vector<records::JobRecord> Kept(bool waitingOnly) {
        records::RecordStore store;
        std::vector<records::JobRecord> found;
        EXPECT_TRUE(store.Open(Records()).ok());
        EXPECT_TRUE((waitingOnly ? store.Unpushed(found) : store.Find({}, found)).ok());
        return found;
    }

    TempDir dir_;
    HeardNotes notes_;
};

struct UnreachableCase {
    const char* name;
    bool listening;
};

TEST_F(RecordCopyTest, AServerThatCannotBeReachedHoldsUpNoJobAndItsNoteComesBeforeTheListenerGoes) {
    const UnreachableCase cases[] = {
        {"a closed port", false},
        {"a server that never answers", true},
    };
    for (const UnreachableCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopbackPort port(c.listening);
        ASSERT_NE(port.port(), 0);
        const std::size_t notesBefore = notes_.Taken().size();
        auto listener = Listener(port.Url());
        const Clock::time_point start = Clock::now();
        RunJob(*listener);
        EXPECT_LT(Clock::now() - start, JOB_END_BOUND);
        const std::string uuid = listener->lastRecord().uuid;
        const std::vector<records::JobRecord> waiting = Kept(true);
        ASSERT_FALSE(waiting.empty());
        EXPECT_EQ(waiting.back().uuid, uuid) << "in the file as the job ended";

        listener.reset();
        const std::vector<std::string> notes = notes_.Taken();
        ASSERT_EQ(notes.size(), notesBefore + 1);
        EXPECT_EQ(notes.back().rfind("Job record kept in " + Records() +
                                         " but not copied to the records server: records server "
                                         "postgresql://stbtest:***@127.0.0.1:" +
                                         std::to_string(port.port()),
                                     0),
                  0u)
            << notes.back();
        EXPECT_EQ(Kept(true).size(), waiting.size()) << "the record waits for the next job";
    }
}

TEST_F(RecordCopyTest, AListenerGoingRightAfterJobsThatFindTheServerSilentWaitsOneConnectTimeout) {
    const LoopbackPort port(true);
    ASSERT_NE(port.port(), 0);
    auto listener = Listener(port.Url());
    const Clock::time_point start = Clock::now();
    // The second copy is asked for while the first waits for the server.
    RunJob(*listener);
    RunJob(*listener);
    EXPECT_LT(Clock::now() - start, 2 * JOB_END_BOUND);
    listener.reset();
    EXPECT_LT(Clock::now() - start,
              std::chrono::seconds(records::SERVER_CONNECT_TIMEOUT_S) + 2 * JOB_END_BOUND)
        << "the silent server is not waited for twice on the way out";
    EXPECT_EQ(notes_.Taken().size(), 1u);
    EXPECT_EQ(Kept(true).size(), 2u);
}

TEST_F(RecordCopyTest, ARecordKeptJustBeforeTheListenerGoesIsOnTheServer) {
    PostgresServer server;
    ASSERT_TRUE(server.ready()) << server.failure();
    auto listener = Listener(server.Url());
    RunJob(*listener);
    const std::string uuid = listener->lastRecord().uuid;
    listener.reset();
    ExpectNoNotes();
    EXPECT_EQ(server.QueryValue("SELECT string_agg(uuid::text, ',') FROM stbflash_jobs"), uuid);
    EXPECT_TRUE(Kept(true).empty()) << "marked as copied";
}

// A transaction of the test's own that holds the records table, so that a copy's insert waits
// until Release.
class TableHold {
  public:
    explicit TableHold(const std::string& url) : connection_(PQconnectdb(url.c_str())) {
        held_ =
            PQstatus(connection_) == CONNECTION_OK && Run("BEGIN") &&
            Run(std::string("LOCK TABLE ") + records::SERVER_TABLE + " IN ACCESS EXCLUSIVE MODE");
    }
    ~TableHold() { PQfinish(connection_); }
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;

    bool held() const { return held_; }
    bool Release() { return Run("COMMIT"); }

  private:
    bool Run(const std::string& sql) {
        PGresult* result = PQexec(connection_, sql.c_str());
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        return ok;
    }

    PGconn* connection_;
    bool held_ = false;
};

// The copier's connections to the server (the program signs in as "stbflash"); waiting: only
// those that wait for a lock.
int CopierConnections(const PostgresServer& server, bool waiting) {
    return std::atoi(server
                         .QueryValue(std::string("SELECT count(*) FROM pg_stat_activity WHERE "
                                                 "application_name = 'stbflash'") +
                                     (waiting ? " AND wait_event_type = 'Lock'" : ""))
                         .c_str());
}

TEST_F(RecordCopyTest, AJobThatEndsWhileACopyRunsIsCopiedRightAfterIt) {
    PostgresServer server;
    ASSERT_TRUE(server.ready()) << server.failure();
    {
        records::RecordServer maker;
        ASSERT_TRUE(maker.Connect(server.Url()).ok()) << "the table made";
    }
    TableHold hold(server.Url());
    ASSERT_TRUE(hold.held());

    auto listener = Listener(server.Url());
    RunJob(*listener);
    const std::string first = listener->lastRecord().uuid;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (CopierConnections(server, true) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(CopierConnections(server, true), 1) << "the first copy waits for the table";
    const Clock::time_point start = Clock::now();
    RunJob(*listener);
    EXPECT_LT(Clock::now() - start, JOB_END_BOUND);
    const std::string second = listener->lastRecord().uuid;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(CopierConnections(server, false), 1) << "no second copy beside the first";

    ASSERT_TRUE(hold.Release());
    listener.reset();
    ExpectNoNotes();
    const std::string where = " FROM stbflash_jobs WHERE uuid = ";
    EXPECT_EQ(server.QueryValue("SELECT count(*)" + where + "'" + first + "'"), "1");
    EXPECT_EQ(server.QueryValue("SELECT count(*)" + where + "'" + second + "'"), "1");
    EXPECT_TRUE(Kept(true).empty()) << "both marked as copied";
}

TEST_F(RecordCopyTest, TwoBaysOnOneFileLeaveEveryRecordOnTheServerOnce) {
    constexpr int JOBS_PER_BAY = 12;
    PostgresServer server;
    ASSERT_TRUE(server.ready()) << server.failure();
    {
        auto first = Listener(server.Url(), "bay 1");
        auto second = Listener(server.Url(), "bay 2");
        // Each bay's jobs on a thread of its own, one right after another, so that copies are
        // asked for while others run, on this listener and on the other one.
        const auto bay = [](records::RecordsListener& listener) {
            for (int n = 0; n < JOBS_PER_BAY; ++n) {
                RunJob(listener);
            }
        };
        std::thread one(bay, std::ref(*first));
        std::thread two(bay, std::ref(*second));
        one.join();
        two.join();
    }
    ExpectNoNotes();
    std::vector<std::string> kept;
    for (const records::JobRecord& record : Kept(false)) {
        kept.push_back(record.uuid);
    }
    ASSERT_EQ(kept.size(), 2u * JOBS_PER_BAY);
    std::sort(kept.begin(), kept.end());
    std::string expected;
    for (const std::string& uuid : kept) {
        expected += (expected.empty() ? "" : ",") + uuid;
    }
    // A uuid's order is its bytes', which is its lower-case text's.
    EXPECT_EQ(server.QueryValue("SELECT string_agg(uuid::text, ',' ORDER BY uuid) FROM "
                                "stbflash_jobs"),
              expected);
    EXPECT_TRUE(Kept(true).empty()) << "every record marked as copied";
}

struct EndCase {
    const char* name;
    StallPoint stall;
    bool signalled;  // a signal ends the program: its end waits for no copy
    Clock::duration endBound;
};

TEST_F(RecordCopyTest, AServerThatStallsHoldsTheEndAtMostAFewSecondsAndNotAtAllAfterASignal) {
    PostgresServer server;
    ASSERT_TRUE(server.ready()) << server.failure();
    const Clock::duration endWait = std::chrono::milliseconds(records::COPY_END_WAIT_MS);
    const EndCase cases[] = {
        {"stalled after the server's first reply", StallPoint::AfterFirstReply, false,
         endWait + std::chrono::seconds(1)},
        {"stalled at the first statement", StallPoint::AtFirstStatement, false,
         endWait + std::chrono::seconds(1)},
        {"stalled, and a signal ends the program", StallPoint::AtFirstStatement, true, endWait / 3},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        StallingProxy proxy(server.port(), c.stall);
        ASSERT_NE(proxy.port(), 0);
        const std::size_t notesBefore = notes_.Taken().size();
        const std::size_t waitingBefore = Kept(true).size();
        std::atomic<bool> signalled{false};
        auto listener = Listener("postgresql://stbtest:" + std::string(PostgresServer::PASSWORD) +
                                 "@127.0.0.1:" + std::to_string(proxy.port()) + "/postgres");
        listener->SetEnding([&signalled] { return signalled.load(); });
        RunJob(*listener);
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
        while (!proxy.stalled() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(proxy.stalled()) << "the copy waits for the stalled server";
        signalled = c.signalled;
        const Clock::time_point start = Clock::now();
        listener.reset();
        EXPECT_LT(Clock::now() - start, c.endBound);
        const std::vector<std::string> notes = notes_.Taken();
        ASSERT_EQ(notes.size(), notesBefore + 1);
        // Given up at the end, or by the exchange's own limit where the end came later.
        const bool givenUp =
            notes.back().find("the program ended before the server answered") != std::string::npos;
        EXPECT_TRUE(givenUp ||
                    (!c.signalled && notes.back().find("no answer within") != std::string::npos))
            << notes.back();
        EXPECT_EQ(notes.back().find(PostgresServer::PASSWORD), std::string::npos) << notes.back();
        EXPECT_EQ(Kept(true).size(), waitingBefore + 1) << "the record waits for the next push";
    }
}

TEST_F(RecordCopyTest, ADamagedRecordIsSaidOnceAndHoldsBackNoOtherCopy) {
    PostgresServer server;
    ASSERT_TRUE(server.ready()) << server.failure();
    auto listener = Listener(server.Url());
    RunJob(*listener);
    const std::string damaged = listener->lastRecord().uuid;
    listener.reset();
    // Its copy done, the first record is made unreadable and waiting again.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Records().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           ("UPDATE jobs SET pushed_utc = NULL, before_chunks = '{', "
                            "stage_durations = 'not json' WHERE uuid = '" +
                            damaged + "'")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    listener = Listener(server.Url());
    std::vector<std::string> copied;
    for (int n = 0; n < 3; ++n) {
        RunJob(*listener);
        copied.push_back(listener->lastRecord().uuid);
    }
    listener.reset();
    const std::vector<std::string> notes = notes_.Taken();
    ASSERT_EQ(notes.size(), 1u) << "said once, however many copies met it";
    EXPECT_EQ(notes[0], "records file " + Records() + ": the record " + damaged +
                            " is damaged; it is left out");
    for (const std::string& uuid : copied) {
        EXPECT_EQ(
            server.QueryValue("SELECT count(*) FROM stbflash_jobs WHERE uuid = '" + uuid + "'"),
            "1");
    }
}

}  // namespace
}  // namespace stb::test
