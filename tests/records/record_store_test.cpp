// The records file as a real SQLite database: records of every kind kept whole, the history's
// filters, several writers at once from threads and from processes, damaged, write-protected
// and newer files refused with a clear reason, and a file of the first schema brought up to date.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "records/record_schema.h"
#include "records/record_store.h"
#include "tests/image/image_test_support.h"
#include "tests/records/record_samples.h"
#include "tests/records/unprivileged_user.h"
#include "tests/support/program_run.h"

namespace stb::test {
namespace {

using records::JobRecord;
using records::RecordFilter;
using records::RecordsCode;
using records::RecordStore;

// Opens a store of its own on each call, so what comes back was read from the file and not from
// the store that wrote it. A failed Open or Find is reported with EXPECT: the test is marked
// failed, but the call still returns what it has, perhaps an empty list.
std::vector<JobRecord> FindAll(const std::string& path, const RecordFilter& filter = {}) {
    RecordStore store;
    EXPECT_TRUE(store.Open(path).ok());
    std::vector<JobRecord> found;
    const records::RecordsStatus status = store.Find(filter, found);
    EXPECT_TRUE(status.ok()) << status.reason;
    return found;
}

// Runs body in a child process and returns its exit code (-1 when it did not exit).
int InChildProcess(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        // _exit keeps the child from running on into the parent's test code, and from running exit
        // handlers or flushing stdio buffers it copied from the parent.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status. The -1 stays apart from any real one, since
    // those lie between 0 and 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// GoogleTest builds a new fixture for each test, so each one has its own folder and no file is
// shared between tests.
class RecordStoreTest : public ::testing::Test {
  protected:
    std::string Path() const { return dir_.File("state/stbflash/jobs.sqlite"); }
    TempDir dir_;
};

TEST_F(RecordStoreTest, EveryKindOfJobIsKeptWithEachFieldInAFileThatOutlivesTheStore) {
    // Filled inside the inner scope and used after it: the writing store is destroyed there,
    // before FindAll opens the file again.
    std::vector<JobRecord> written;
    {
        RecordStore store;
        const records::RecordsStatus opened = store.Open(Path());
        ASSERT_TRUE(opened.ok()) << opened.reason;
        // n runs on across the kinds, so the samples are 2 and 3 for upgrade, 4 and 5 for dump, 6
        // and 7 for verify.
        int n = 0;
        for (const char* kind : {"upgrade", "dump", "verify"}) {
            // n = 3 has no report after the job: the NULL columns come back as no report.
            for (int k = 0; k < 2; ++k, ++n) {
                written.push_back(SampleRecord(kind, n + 2));
                ASSERT_TRUE(store.Add(written.back()).ok());
            }
        }
    }
    const std::vector<JobRecord> found = FindAll(Path());
    // The sizes must agree before the loop below: with more records found than written, its index
    // into written would drop below zero and wrap.
    ASSERT_EQ(found.size(), written.size());
    // Newest first: the samples start later as n grows.
    for (std::size_t k = 0; k < found.size(); ++k) {
        SCOPED_TRACE(written[written.size() - 1 - k].uuid);
        // Pairs the two lists from opposite ends: with six records, found[0] meets written[5] and
        // found[5] meets written[0].
        ExpectSameRecord(found[k], written[written.size() - 1 - k]);
    }
}

TEST_F(RecordStoreTest, TheSameUuidIsNotKeptTwice) {
    RecordStore store;
    ASSERT_TRUE(store.Open(Path()).ok());
    ASSERT_TRUE(store.Add(SampleRecord("dump", 1)).ok());
    // Equal arguments give a sample with the same uuid, so the second Add breaks the uniqueness
    // rule. The store must hand on SQLite's own message, which holds the word UNIQUE.
    const records::RecordsStatus again = store.Add(SampleRecord("dump", 1));
    EXPECT_EQ(again.code, RecordsCode::Failed);
    EXPECT_NE(again.reason.find("UNIQUE"), std::string::npos) << again.reason;
}

TEST_F(RecordStoreTest, HistoryFiltersChooseByTimePortAndFailureAndCount) {
    {
        RecordStore store;
        ASSERT_TRUE(store.Open(Path()).ok());
        for (int n = 0; n < 20; ++n) {
            ASSERT_TRUE(store.Add(SampleRecord("upgrade", n)).ok());
        }
    }
    // The filters are filled in by position: start time, port, failures only, limit. An empty
    // string or a limit of 0 sets no condition.
    struct Case {
        const char* name;
        RecordFilter filter;
        std::vector<int> want;  // sample numbers, newest first
    };
    // In "all at once" the conditions work together. Of the failures 19, 14, 9 and 4, the port
    // drops 19, which would otherwise come first and use up the limit of 1, so 14 is left. A limit
    // applied before the other conditions would give the wrong record or none.
    const std::vector<Case> cases = {
        {"everything", {}, {19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"limit", {"", "", false, 3}, {19, 18, 17}},
        {"since", {"2026-12-01T10:16:00.000Z", "", false, 0}, {19, 18, 17, 16}},
        {"port device", {"", "/dev/ttyUSB1", false, 0}, {17, 13, 9, 5, 1}},
        {"stable name",
         {"", "/dev/serial/by-id/usb-FTDI_FT232R_A2-if00-port0", false, 0},
         {18, 14, 10, 6, 2}},
        {"failed", {"", "", true, 0}, {19, 14, 9, 4}},
        {"all at once", {"2026-12-01T10:10:00.000Z", "/dev/ttyUSB2", true, 1}, {14}},
        {"nothing", {"2027-01-01T00:00:00.000Z", "", false, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        for (const JobRecord& record : FindAll(Path(), c.filter)) {
            got.push_back(record.uuid);
        }
        std::vector<std::string> want;
        for (const int n : c.want) {
            // Works out the expected uuid from the sample number again, which needs SampleRecord
            // to give the same uuid for the same arguments. Comparing whole lists checks the order
            // as well as the choice.
            want.push_back(SampleRecord("upgrade", n).uuid);
        }
        EXPECT_EQ(got, want);
    }
}

// Each writer has its own store, as each bay and each program does.
TEST_F(RecordStoreTest, WritersOnSeveralThreadsAtOnceLoseNoRecord) {
    constexpr int WRITERS = 6;
    constexpr int EACH = 40;
    std::vector<std::thread> writers;
    // One slot for each writer, made before any thread starts: the threads then write to different
    // elements and need no lock.
    std::vector<std::string> failures(WRITERS);
    for (int w = 0; w < WRITERS; ++w) {
        // w is captured by value because the loop goes on changing it while the threads run. The
        // rest is captured by reference, which holds because all threads are joined before these
        // locals go.
        writers.emplace_back([&, w] {
            RecordStore store;
            records::RecordsStatus status = store.Open(Path());
            for (int k = 0; k < EACH && status.ok(); ++k) {
                // Each writer has its own range of samples, so no uuid meets another: writer 2
                // adds 80 to 119. The first failure ends the loop and its reason stays in status.
                status = store.Add(SampleRecord("upgrade", w * EACH + k));
            }
            failures[w] = status.reason;
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    for (const std::string& failure : failures) {
        // Checked on the main thread after the joins. It relies on a successful status having an
        // empty reason.
        EXPECT_EQ(failure, "");
    }
    EXPECT_EQ(FindAll(Path()).size(), std::size_t{WRITERS * EACH});
}

// Separate processes share no memory here, so only locking on the file itself can keep these
// writers apart.
TEST_F(RecordStoreTest, WritersInSeveralProcessesAtOnceLoseNoRecord) {
    constexpr int WRITERS = 4;
    constexpr int EACH = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < WRITERS; ++w) {
        const pid_t child = fork();
        if (child == 0) {
            // Each process opens the file afresh, the first ones making it at the same time.
            RecordStore store;
            records::RecordsStatus status = store.Open(Path());
            for (int k = 0; k < EACH && status.ok(); ++k) {
                status = store.Add(SampleRecord("dump", w * EACH + k));
            }
            if (!status.ok()) {
                // The child's expectations would not reach the parent's test results, so the
                // reason goes to stderr and the verdict into the exit code.
                std::fprintf(stderr, "writer %d: %s\n", w, status.reason.c_str());
            }
            // _exit skips the store's destructor. The records counted below must therefore have
            // been committed by the time Add returned.
            _exit(status.ok() ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<JobRecord> found = FindAll(Path());
    // Counts different uuids and not rows, so a record kept twice could not hide a lost one: 4
    // writers with 40 each must give 160.
    std::set<std::string> uuids;
    for (const JobRecord& record : found) {
        uuids.insert(record.uuid);
    }
    EXPECT_EQ(uuids.size(), std::size_t{WRITERS * EACH});
}

TEST_F(RecordStoreTest, AFileThatIsNoDatabaseIsRefusedWithItsPathAndLeftAlone) {
    const std::string path = dir_.File("jobs.sqlite");
    // These bytes lack the header text that begins every SQLite database with content.
    const std::string garbage(8192, '\x5a');
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before Open looks at it.
    std::ofstream(path, std::ios::binary) << garbage;
    RecordStore store;
    const records::RecordsStatus status = store.Open(path);
    EXPECT_EQ(status.code, RecordsCode::NotADatabase);
    EXPECT_NE(status.reason.find(path), std::string::npos) << status.reason;
    EXPECT_NE(status.reason.find("not a records database"), std::string::npos) << status.reason;
    // A store whose Open was refused can still be called: Add must answer with a failed status and
    // must not make the file into a database.
    EXPECT_FALSE(store.Add(SampleRecord("dump", 1)).ok());
    std::ifstream file(path, std::ios::binary);
    // Compares every byte, which also catches a file that was cut short, extended or made anew.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), garbage);
}

TEST(RecordStoreAccess, AWriteProtectedFileIsRefusedRatherThanReadAlone) {
    const std::string folder = MakeUnprivilegedFolder();
    ASSERT_NE(folder, "");
    const std::string path = folder + "/jobs.sqlite";
    {
        RecordStore store;
        ASSERT_TRUE(store.Open(path).ok());
        ASSERT_TRUE(store.Add(SampleRecord("dump", 1)).ok());
    }
    // Set only after the inner store is gone, because that store had to create the file and write
    // a record first.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // Without write access to the folder, SQLite cannot create a journal beside the file either.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // Permission bits do not hold back root, so the check runs as an unprivileged user. Doing it
    // in a child leaves the parent its own rights for the cleanup.
    const int code = InChildProcess([&] {
        if (!BecomeUnprivilegedUser()) {
            // The exit codes tell the failures apart: 10 when the user could not be changed, 11
            // for a wrong status code, 12 for a reason without the path.
            return 10;
        }
        RecordStore store;
        const records::RecordsStatus status = store.Open(path);
        if (status.code != RecordsCode::ReadOnly) {
            std::fprintf(stderr, "%s\n", status.reason.c_str());
            return 11;
        }
        return status.reason.find(path) != std::string::npos ? 0 : 12;
    });
    // Entries can be removed only from a folder that is writable. The expectation comes after the
    // cleanup, so a failure leaves no folder behind.
    chmod(folder.c_str(), 0755);
    RemoveFolder(folder);
    EXPECT_EQ(code, 0);
}

// The file's schema version as SQLite keeps it; -1 when it cannot be read.
int SchemaVersionOf(const std::string& path) {
    // Asks SQLite directly, since opening the file with RecordStore::Open could itself raise the
    // version that is to be checked.
    sqlite3* db = nullptr;
    int version = -1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        version = sqlite3_column_int(statement, 0);
    }
    // Finalizing and closing accept null, so the failure paths need no branches of their own. The
    // statement goes first, because sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return version;
}

// The file as the first records-keeping stbflash left it, with old's record in its columns.
void WriteFirstSchemaFile(const std::string& path, const JobRecord& old) {
    sqlite3* db = nullptr;
    // A failed ASSERT leaves only this function and not the calling test, and it needs a function
    // that returns void.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Uses the program's own first schema step and no copy of its SQL. The check of its version
    // guards against another step being put in front.
    const records::SchemaStep& first = records::SchemaSteps().front();
    ASSERT_EQ(first.version, 1);
    ASSERT_EQ(sqlite3_exec(db, first.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    // The INSERT names no columns, so the values must match the first schema's columns in number
    // and order. Only the uuid and the two times come from old; the rest are fixed values that the
    // tests look for, such as 259 for the loader version. The NULLs make the report after the job
    // absent.
    const std::string insert =
        "INSERT INTO jobs SELECT '" + old.uuid + "', 'bench-pc-3', 'stbflash', '1.1.03', '" +
        old.startedUtc + "', '" + old.endedUtc +
        "', '/dev/ttyUSB3', '', '', 'upgrade', 'allcode', '/srv/a.abs', 2097152, 'ab', 'SN: 1',"
        " 17, 4194304, 259, 0, '[]', NULL, NULL, NULL, NULL, NULL, '', '', 1, 0, '', 10, 20, "
        "0, '[]'";
    ASSERT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST_F(RecordStoreTest, AFileOfTheFirstSchemaIsBroughtUpToDateWithItsRecordsKept) {
    const std::string path = dir_.File("jobs.sqlite");
    const JobRecord old = SampleRecord("upgrade", 7);
    WriteFirstSchemaFile(path, old);
    RecordStore store;
    const records::RecordsStatus opened = store.Open(path);
    ASSERT_TRUE(opened.ok()) << opened.reason;
    std::vector<JobRecord> waiting;
    // The first schema's record must count as not yet pushed once the file is brought up to date,
    // or it would never be offered for copying.
    ASSERT_TRUE(store.Unpushed(waiting).ok());
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].uuid, old.uuid);
    EXPECT_EQ(waiting[0].before->loaderVersion, 259u);
    EXPECT_FALSE(waiting[0].after.has_value());
    EXPECT_EQ(waiting[0].imageSnText, "SN: 1") << "the one SN column was the image's";
    // The old file had a single SN column, so the receiver's text must come back empty and not as
    // a copy of the image's.
    EXPECT_EQ(waiting[0].receiverSnText, "");
    EXPECT_EQ(waiting[0].resultReason, "");
    ASSERT_TRUE(store.MarkPushed(old.uuid).ok());
    // waiting still holds the record from the first call, so finding it empty also shows that
    // Unpushed replaces the list and does not add to it.
    ASSERT_TRUE(store.Unpushed(waiting).ok());
    EXPECT_TRUE(waiting.empty());

    // Read over a second connection while the store is still open, so the new version must already
    // be committed. Comparing with CurrentSchemaVersion() keeps the test valid when a step is
    // added.
    EXPECT_EQ(SchemaVersionOf(path), records::CurrentSchemaVersion());
}

TEST_F(RecordStoreTest, AFileOfANewerSchemaIsRefusedAndLeftAsItWas) {
    const std::string path = dir_.File("jobs.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The file has a jobs table, so the refusal must come from the version number. That number has
    // to stay above CurrentSchemaVersion() for the test to mean anything.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE jobs (uuid TEXT); PRAGMA user_version = 99", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    RecordStore store;
    const records::RecordsStatus status = store.Open(path);
    EXPECT_EQ(status.code, RecordsCode::TooNew);
    EXPECT_NE(status.reason.find("schema version 99"), std::string::npos) << status.reason;
}

TEST_F(RecordStoreTest, AFileOfTheFirstSchemaIsReadAsItIsWhenOnlyReadAccessIsAsked) {
    const std::string path = dir_.File("jobs.sqlite");
    const JobRecord old = SampleRecord("upgrade", 7);
    WriteFirstSchemaFile(path, old);
    RecordStore store;
    // Unlike Open, this must not run the schema steps, so Find has to cope with the columns of
    // version 1.
    const records::RecordsStatus opened = store.OpenForReading(path);
    ASSERT_TRUE(opened.ok()) << opened.reason;
    std::vector<JobRecord> found;
    ASSERT_TRUE(store.Find({}, found).ok());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].uuid, old.uuid);
    // The single SN column must be taken as the image's here too, without the schema change that
    // Open makes.
    EXPECT_EQ(found[0].imageSnText, "SN: 1");
    EXPECT_EQ(SchemaVersionOf(path), 1) << "reading changes nothing";
}

struct PathCase {
    const char* name;
    // Makes the records path in folder; returns the file that must stay as it was, if any.
    std::function<std::string(const std::string& folder, const std::string& path)> make;
    // The result expected of both Open and OpenForReading.
    bool opens;
};

TEST_F(RecordStoreTest, ALinkIsFollowedOnlyToARecordsFileAndNothingButAFileIsTaken) {
    const PathCase cases[] = {
        {"a link to a text file",
         [](const std::string& folder, const std::string& path) {
             const std::string other = folder + "/notes.txt";
             std::ofstream(other) << "the shop's notes\n";
             std::filesystem::create_symlink(other, path);
             return other;
         },
         false},
        {"a link to nothing yet",
         [](const std::string& folder, const std::string& path) {
             // The link dangles: opening it with leave to create would make elsewhere.sqlite,
             // which is looked for at the end of each case.
             std::filesystem::create_symlink(folder + "/elsewhere.sqlite", path);
             return std::string();
         },
         false},
        {"a link to a records file",
         [](const std::string& folder, const std::string& path) {
             const std::string real = folder + "/real.sqlite";
             RecordStore made;
             // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda must
             // return a string.
             EXPECT_TRUE(made.Open(real).ok());
             std::filesystem::create_symlink(real, path);
             return std::string();
         },
         true},
        {"a FIFO",
         [](const std::string&, const std::string& path) {
             // Opening a FIFO in the ordinary way waits for the other end, so it must be refused
             // without such an open or the test would hang.
             EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
             return std::string();
         },
         false},
        {"a link to /dev/null",
         [](const std::string&, const std::string& path) {
             // /dev/null can be opened and reads as empty, much like a new database file, so a
             // failed open cannot be what refuses it.
             std::filesystem::create_symlink("/dev/null", path);
             return std::string();
         },
         false},
    };
    int n = 0;
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, case0 to case4, so that every make function finds the path free.
        const std::string folder = dir_.File("case" + std::to_string(n++));
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/jobs.sqlite";
        const std::string kept = c.make(folder, path);
        // Taken after make and before any store touches the path, so the later comparison covers
        // both ways of opening.
        const std::string before = kept.empty() ? "" : ReadText(kept);
        // Open comes first: had it replaced a refused path with a records file, the reading pass
        // would then succeed and fail the expectation.
        for (const bool reading : {false, true}) {
            RecordStore store;
            const records::RecordsStatus status =
                reading ? store.OpenForReading(path) : store.Open(path);
            EXPECT_EQ(status.ok(), c.opens) << status.reason;
            if (!c.opens) {
                // The reason must name the path that was asked for, and not only the file the link
                // leads to.
                EXPECT_NE(status.reason.find(path), std::string::npos) << status.reason;
            }
        }
        if (!kept.empty()) {
            EXPECT_EQ(ReadText(kept), before) << "the file a link leads to is left alone";
        }
        EXPECT_FALSE(std::filesystem::exists(folder + "/elsewhere.sqlite"));
    }
}

}  // namespace
}  // namespace stb::test
