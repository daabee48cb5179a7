// Keeping a finished job's record: stored, then copied when a server is set, and every failure
// turned into a note while the record is kept wherever it can be.
#include <gtest/gtest.h>

#include <fstream>

#include "records/record_keeper.h"
#include "records/record_store.h"
#include "tests/image/image_test_support.h"
#include "tests/records/postgres_server.h"
#include "tests/records/record_samples.h"

namespace stb::test {
namespace {

std::size_t Waiting(const std::string& path) {
    records::RecordStore store;
    std::vector<records::JobRecord> waiting;
    EXPECT_TRUE(store.Open(path).ok());
    EXPECT_TRUE(store.Unpushed(waiting).ok());
    return waiting.size();
}

TEST(RecordKeeper, ARecordIsKeptQuietlyWhenNoServerIsSet) {
    TempDir dir;
    const std::string path = dir.File("state/jobs.sqlite");
    const records::StoredRecord stored = records::StoreRecord(SampleRecord("dump", 1), {path, ""});
    EXPECT_TRUE(stored.notes.empty());
    EXPECT_EQ(stored.path, path);
    EXPECT_EQ(stored.serverUrl, "");
    EXPECT_EQ(Waiting(path), 1u);
}

TEST(RecordKeeper, ADamagedRecordsFileGivesOneNoteNamingIt) {
    TempDir dir;
    const std::string path = dir.File("jobs.sqlite");
    std::ofstream(path) << std::string(2048, '#');
    const records::StoredRecord stored =
        records::StoreRecord(SampleRecord("upgrade", 1), {path, ""});
    ASSERT_EQ(stored.notes.size(), 1u);
    EXPECT_EQ(stored.notes[0].rfind("Job record not kept: records file " + path, 0), 0u)
        << stored.notes[0];
    EXPECT_EQ(stored.path, "") << "nothing to copy from";
}

TEST(RecordKeeper, AServerThatIsDownLeavesTheRecordWaitingAndTheNextJobCopiesBoth) {
    PostgresServer server;
    ASSERT_TRUE(server.ready()) << server.failure();
    TempDir dir;
    const std::string path = dir.File("jobs.sqlite");
    std::ofstream(dir.File("settings.conf")) << "records-server = " << server.Url() << "\n";
    ASSERT_TRUE(server.Stop());
    const records::StoredRecord stored =
        records::StoreRecord(SampleRecord("upgrade", 1), {path, ""});
    EXPECT_TRUE(stored.notes.empty());
    ASSERT_EQ(stored.serverUrl, server.Url()) << "from settings.conf";
    std::vector<std::string> damaged;
    const records::RecordsStatus down =
        records::CopyWaitingRecords(stored.path, stored.serverUrl, {}, damaged);
    EXPECT_EQ(down.code, records::RecordsCode::ServerUnreachable);
    const std::string note = records::NotCopiedNote(stored.path, down);
    EXPECT_EQ(note.rfind("Job record kept in " + path + " but not copied", 0), 0u) << note;
    EXPECT_EQ(note.find(PostgresServer::PASSWORD), std::string::npos) << note;
    EXPECT_EQ(Waiting(path), 1u);

    ASSERT_TRUE(server.Start());
    const records::StoredRecord next = records::StoreRecord(SampleRecord("upgrade", 2), {path, ""});
    EXPECT_TRUE(next.notes.empty());
    EXPECT_TRUE(records::CopyWaitingRecords(next.path, next.serverUrl, {}, damaged).ok());
    EXPECT_TRUE(damaged.empty());
    EXPECT_EQ(Waiting(path), 0u);
    EXPECT_EQ(server.QueryValue("SELECT count(*) FROM stbflash_jobs"), "2");
}

}  // namespace
}  // namespace stb::test
