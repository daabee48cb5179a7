// The records listener on a real records file, fed the events of jobs as the job layer sends
// them: what each event puts into the record, failures and refusals, and a records file that
// cannot be written, which only adds a note.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "common/sha256.h"
#include "records/record_store.h"
#include "records/records_listener.h"
#include "tests/image/image_test_support.h"

namespace stb::test {
namespace {

using records::JobRecord;

// Builds a report of two chunks in which only the flash size and the main chunk's version vary, so
// that reports from before and after a job can be told apart.
StbInfo ReceiverWith(std::uint32_t flashSize, const char* mainVersion) {
    // The braces set the whole struct to zero, so whatever is not filled in below reads as 0 or as
    // empty text.
    StbInfo info{};
    info.flashSize = flashSize;
    // Shows up in the record as the report's damaged flag.
    info.dataDestroyed = 1;
    info.chunkCount = 2;
    info.chunks[0].id = 0xE3000000;
    info.chunks[0].length = 0x10000;
    std::strcpy(info.chunks[0].name, "boot");
    std::strcpy(info.chunks[0].version, "1.03");
    info.chunks[1].id = 0x02FD0200;
    info.chunks[1].length = 0x100000;
    // A full 16-byte field has no NUL of its own.
    std::memcpy(info.chunks[1].name, "main-code-16byte", 16);
    // strcpy checks no length: mainVersion must fit the version field together with its NUL.
    std::strcpy(info.chunks[1].version, mainVersion);
    return info;
}

class RecordsListenerTest : public ::testing::Test {
  protected:
    // The note callback captures this, so a listener must not outlive the fixture. The tests keep
    // theirs as locals, which go first.
    records::RecordsListener Listener(bool waitingForReceivers = false) {
        return records::RecordsListener(
            {dir_.File("jobs.sqlite"), ""},
            {"stbflash", "1.1.03", "bay 2", "SN: 7726K1 0042", waitingForReceivers},
            [this](const std::string& note) { notes_.push_back(note); });
    }

    // Reads the file through a separate store, so it shows what the listener really wrote, newest
    // first. It creates the file when no job has been kept yet, and the list is then empty.
    std::vector<JobRecord> Kept() {
        records::RecordStore store;
        std::vector<JobRecord> found;
        EXPECT_TRUE(store.Open(dir_.File("jobs.sqlite")).ok());
        EXPECT_TRUE(store.Find({}, found).ok());
        return found;
    }

    TempDir dir_;
    std::vector<std::string> notes_;
};

TEST_F(RecordsListenerTest, AnUpgradeIsRecordedWithItsImageReportsStagesAndChecks) {
    const std::string image = dir_.File("newer.abs");
    std::ofstream(image, std::ios::binary) << std::string(2097152, '\x11');
    records::RecordsListener listener = Listener();
    listener.JobStarted({JobKind::Upgrade, "/dev/ttyUSB0", image, "allcode"});
    for (const JobStage stage : {JobStage::OpenPort, JobStage::Connect, JobStage::CollectInfo}) {
        listener.StageStarted(stage);
        if (stage == JobStage::CollectInfo) {
            listener.ReceiverReported(ReceiverWith(0x200000, "2.1"));
        }
        listener.StageFinished(stage);
    }
    listener.StageStarted(JobStage::Burn);
    listener.StageFinished(JobStage::Burn);
    listener.StageStarted(JobStage::ReportCheck);
    listener.ReceiverReported(ReceiverWith(0x200000, "2.2"));
    listener.StageFinished(JobStage::ReportCheck);
    listener.StageStarted(JobStage::ReadBack);
    listener.StageFailed(JobStage::ReadBack, Outcome::Refusal());
    listener.JobEnded(JobKind::Upgrade, Outcome::Refusal());

    EXPECT_TRUE(notes_.empty());
    const std::vector<JobRecord> kept = Kept();
    ASSERT_EQ(kept.size(), 1u);
    const JobRecord& r = kept[0];
    EXPECT_EQ(r.uuid, listener.lastRecord().uuid);
    EXPECT_EQ(r.kind, "upgrade");
    EXPECT_EQ(r.program, "stbflash");
    EXPECT_EQ(r.bay, "bay 2");
    EXPECT_EQ(r.portDevice, "/dev/ttyUSB0");
    EXPECT_EQ(r.upgradeType, "allcode");
    EXPECT_EQ(r.imageSnText, "SN: 7726K1 0042");
    EXPECT_EQ(r.imagePath, image);
    EXPECT_EQ(r.imageSize, 2097152u);
    std::string hex;
    std::uint64_t size = 0;
    ASSERT_TRUE(Sha256OfFile(image, hex, size));
    EXPECT_EQ(r.imageSha256, hex);
    EXPECT_LE(r.startedUtc, r.endedUtc);
    ASSERT_TRUE(r.before && r.after);
    EXPECT_EQ(r.before->flashSize, 0x200000u);
    EXPECT_TRUE(r.before->damaged);
    ASSERT_EQ(r.before->chunks.size(), 2u);
    EXPECT_EQ(r.before->chunks[1].name, "main-code-16byte");
    EXPECT_EQ(r.before->chunks[1].version, "2.1");
    EXPECT_EQ(r.after->chunks[1].version, "2.2");
    std::vector<std::string> stages;
    for (const records::StageDuration& stage : r.stages) {
        stages.push_back(stage.stage);
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"open_port", "connect", "collect_info", "burn",
                                                "report_check", "read_back"}));
    EXPECT_EQ(r.verification, "report_check+read_back");
    EXPECT_EQ(r.verificationResult, "failed");
    EXPECT_FALSE(r.succeeded);
    EXPECT_EQ(r.resultCode, 0u);
    EXPECT_EQ(r.resultText, "read_back: refused");
}

TEST_F(RecordsListenerTest, AFailureNamesItsStageAndCodeAndARefusalItsStage) {
    // One listener serves both jobs, so JobStarted must begin a new record with a new uuid and
    // carry nothing over from the job before.
    records::RecordsListener listener = Listener();
    listener.JobStarted({JobKind::Dump, "/dev/ttyS1", dir_.File("flash.bin"), ""});
    listener.StageStarted(JobStage::Connect);
    listener.StageFailed(JobStage::Connect, Outcome::Failure(RC_READ_TIMEOUT));
    listener.JobEnded(JobKind::Dump, Outcome::Failure(RC_READ_TIMEOUT));
    // A copy, because lastRecord() moves on to the next job while this one is still needed below.
    const JobRecord timedOut = listener.lastRecord();

    listener.JobStarted({JobKind::Upgrade, "/dev/ttyS1", dir_.File("missing.abs"), "allcode"});
    listener.StageStarted(JobStage::CollectInfo);
    listener.ReceiverReported(ReceiverWith(0x400000, "2.1"));
    listener.StageFailed(JobStage::CollectInfo, Outcome::Refusal());
    listener.JobEnded(JobKind::Upgrade, Outcome::Refusal());

    const std::vector<JobRecord> kept = Kept();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NE(kept[0].uuid, kept[1].uuid);
    // The newest record comes first, so the refused upgrade is at 0 and the dump that timed out at
    // 1.
    const JobRecord& refused = kept[0];
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.resultCode, 0u);
    EXPECT_EQ(refused.resultText, "collect_info: refused");
    EXPECT_TRUE(refused.before.has_value());
    // Its only report came in collect_info, and the job ended there, before any later report.
    EXPECT_FALSE(refused.after.has_value());
    EXPECT_EQ(refused.imageSha256, "") << "no file, no digest";

    EXPECT_EQ(kept[1].uuid, timedOut.uuid);
    EXPECT_EQ(kept[1].kind, "dump");
    EXPECT_FALSE(kept[1].succeeded);
    EXPECT_EQ(kept[1].resultCode, RC_READ_TIMEOUT);
    // rfind with position 0 is a test for a prefix. The size check below it then asks for some
    // text after the stage name without fixing its wording.
    EXPECT_EQ(kept[1].resultText.rfind("connect: ", 0), 0u) << kept[1].resultText;
    EXPECT_GT(kept[1].resultText.size(), std::strlen("connect: "));
    EXPECT_FALSE(kept[1].before.has_value());
}

TEST_F(RecordsListenerTest, ARecordsFileThatCannotBeWrittenOnlyAddsANote) {
    // 4096 letters are no database, so the store refuses the file when the listener tries to keep
    // the record.
    std::ofstream(dir_.File("jobs.sqlite")) << std::string(4096, 'z');
    records::RecordsListener listener = Listener();
    listener.JobStarted({JobKind::Dump, "/dev/ttyS1", dir_.File("flash.bin"), ""});
    listener.JobEnded(JobKind::Dump, Outcome::Success());
    // Exactly one note for the whole job. The job itself succeeded, and the trouble with its
    // record reaches the program only through the callback.
    ASSERT_EQ(notes_.size(), 1u);
    // Compares the beginning only: the store's own reason follows the path.
    EXPECT_EQ(notes_[0].rfind("Job record not kept: records file " + dir_.File("jobs.sqlite"), 0),
              0u)
        << notes_[0];
}

// Every job reads the settings; a station's day of jobs says a wrong key once, at the first.
TEST_F(RecordsListenerTest, ASettingThatSetsNothingIsSaidOnceARunWithTheNearestSetting) {
    std::ofstream(dir_.File("settings.conf")) << "records_server = postgresql://s@db/records\n";
    records::RecordsListener listener = Listener();
    for (int job = 0; job < 3; ++job) {
        listener.JobStarted({JobKind::Dump, "/dev/ttyS1", dir_.File("flash.bin"), ""});
        listener.JobEnded(JobKind::Dump, Outcome::Success());
    }
    EXPECT_EQ(notes_, std::vector<std::string>{"settings file " + dir_.File("settings.conf") +
                                               ": \"records_server\" is not a setting; did "
                                               "you mean \"records-server\"?"});
    EXPECT_EQ(Kept().size(), 3u);
}

struct WaitCase {
    const char* name;
    JobStage failedStage;
    ResultCode code;
    // Applies only to a listener that waits for receivers; without waiting, each of these failures
    // is kept.
    bool keptWhileWaiting;
};

// A bay or --repeat run without a receiver tries again every half minute: those tries leave no
// record, while everything a receiver that was there did is kept.
TEST_F(RecordsListenerTest, WhileWaitingForReceiversOnlyJobsThatFoundOneAreKept) {
    // Neither the stage nor the code decides alone. A read timeout in connect is kept where the
    // code for no connected target is not, and a cancel is dropped in connect but kept in
    // download.
    const WaitCase cases[] = {
        {"port gone", JobStage::OpenPort, RC_CANNOT_CONNECT_PORT, false},
        {"no answer", JobStage::Connect, RC_TARGET_NOT_CONNECTED, false},
        {"stopped while waiting", JobStage::Connect, RC_USER_CANCELED, false},
        {"a wrong answer", JobStage::Connect, RC_READ_TIMEOUT, true},
        {"a failed download", JobStage::Download, RC_READ_TIMEOUT, true},
        {"stopped in the download", JobStage::Download, RC_USER_CANCELED, true},
    };
    // A running total, because all cases write to the same records file.
    std::size_t expected = 0;
    for (const WaitCase& c : cases) {
        for (const bool waiting : {false, true}) {
            records::RecordsListener listener = Listener(waiting);
            listener.JobStarted({JobKind::Upgrade, "/dev/ttyUSB3", dir_.File("none.abs"), ""});
            listener.StageStarted(c.failedStage);
            listener.StageFailed(c.failedStage, Outcome::Failure(c.code));
            listener.JobEnded(JobKind::Upgrade, Outcome::Failure(c.code));
            // The condition is the whole of what stands before the question mark. The six runs
            // without waiting add 6 and the three waiting cases that are kept add 3, so the loop
            // ends at 9.
            expected += !waiting || c.keptWhileWaiting ? 1 : 0;
            // Counted after every job, so a wrong count is reported with the case that caused it.
            EXPECT_EQ(Kept().size(), expected) << c.name << (waiting ? ", waiting" : "");
        }
    }
    records::RecordsListener listener = Listener(true);
    listener.JobStarted({JobKind::Upgrade, "/dev/ttyUSB3", dir_.File("none.abs"), ""});
    // No stage and no report came before this, so a success must be kept whatever stages were
    // seen.
    listener.JobEnded(JobKind::Upgrade, Outcome::Success());
    EXPECT_EQ(Kept().size(), expected + 1) << "a success is kept";
    EXPECT_TRUE(notes_.empty());
}

}  // namespace
}  // namespace stb::test
