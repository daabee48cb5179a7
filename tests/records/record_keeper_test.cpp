// Keeping a finished job's record: stored, copied when a server is set, and every failure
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
    EXPECT_TRUE(records::KeepRecord(SampleRecord("dump", 1), {path, ""}).empty());
    EXPECT_EQ(Waiting(path), 1u);
}

TEST(RecordKeeper, ADamagedRecordsFileGivesOneNoteNamingIt) {
    TempDir dir;
    const std::string path = dir.File("jobs.sqlite");
    std::ofstream(path) << std::string(2048, '#');
    const std::vector<std::string> notes =
        records::KeepRecord(SampleRecord("upgrade", 1), {path, ""});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("Job record not kept: records file " + path, 0), 0u) << notes[0];
}

TEST(RecordKeeper, AServerThatIsDownLeavesTheRecordWaitingAndTheNextJobCopiesBoth) {
    PostgresServer server;
    ASSERT_TRUE(server.ready()) << server.failure();
    TempDir dir;
    const std::string path = dir.File("jobs.sqlite");
    std::ofstream(dir.File("settings.conf")) << "records-server = " << server.Url() << "\n";
    ASSERT_TRUE(server.Stop());
    const std::vector<std::string> notes =
        records::KeepRecord(SampleRecord("upgrade", 1), {path, ""});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("Job record kept in " + path + " but not copied", 0), 0u) << notes[0];
    EXPECT_EQ(notes[0].find(PostgresServer::PASSWORD), std::string::npos) << notes[0];
    EXPECT_EQ(Waiting(path), 1u);

    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(records::KeepRecord(SampleRecord("upgrade", 2), {path, ""}).empty());
    EXPECT_EQ(Waiting(path), 0u);
    EXPECT_EQ(server.QueryValue("SELECT count(*) FROM stbflash_jobs"), "2");
}

}  // namespace
}  // namespace stb::test
