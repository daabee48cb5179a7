// Every job of `stbflash upgrade` and `dump` leaves its record, run as processes against a
// simulated receiver of either generation: the fields a job fills, a refused job, and a records
// file that cannot be written, which the job reports and otherwise ignores.
#include <gtest/gtest.h>

#include <fstream>

#include "records/record_store.h"
#include "records/sha256.h"
#include "tests/job/job_sim_fixture.h"
#include "tests/support/program_run.h"

namespace stb::test {
namespace {

class JobRecordsCliTest : public JobAgainstSim {
  protected:
    std::string Records() const { return dir_.File("jobs.sqlite"); }

    ProgramRun Stbflash(const std::string& command, const std::string& arguments) {
        return RunProgram(
            STBFLASH_PATH,
            command + " --records " + Records() + " --port " + sim_->devicePath() + " " + arguments,
            dir_.File("stdout.txt"), dir_.File("stderr.txt"));
    }

    std::string Image() {
        const std::string path = dir_.File("newer.abs");
        image_ = WriteLayout(NewerImageLayout(), path);
        return path;
    }

    std::vector<records::JobRecord> Kept() {
        records::RecordStore store;
        std::vector<records::JobRecord> found;
        EXPECT_TRUE(store.Open(Records()).ok());
        EXPECT_TRUE(store.Find({}, found).ok());
        return found;
    }

    static std::vector<std::string> StageNames(const records::JobRecord& record) {
        std::vector<std::string> names;
        for (const records::StageDuration& stage : record.stages) {
            names.push_back(stage.stage);
        }
        return names;
    }
};

TEST_P(JobRecordsCliTest, AnUpgradeAndADumpEachLeaveTheirRecord) {
    StartSim();
    const std::string image = Image();
    ProgramRun run = Stbflash("upgrade", "--type allcode " + image);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string dump = dir_.File("after.bin");
    run = Stbflash("dump", dump);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");

    const std::vector<records::JobRecord> kept = Kept();
    ASSERT_EQ(kept.size(), 2u);
    const records::JobRecord& upgrade = kept[1];
    EXPECT_EQ(upgrade.kind, "upgrade");
    EXPECT_EQ(upgrade.program, "stbflash");
    EXPECT_EQ(upgrade.portDevice, sim_->devicePath());
    EXPECT_EQ(upgrade.upgradeType, "allcode");
    EXPECT_EQ(upgrade.imagePath, image);
    EXPECT_EQ(upgrade.imageSize, image_.bytes.size());
    EXPECT_EQ(upgrade.imageSha256, records::Sha256Hex(image_.bytes.data(), image_.bytes.size()));
    EXPECT_NE(upgrade.imageSnText, "");
    ASSERT_TRUE(upgrade.before.has_value());
    EXPECT_EQ(upgrade.before->flashSize, before().size());
    EXPECT_FALSE(upgrade.before->chunks.empty());
    EXPECT_EQ(StageNames(upgrade),
              (std::vector<std::string>{"load_image", "open_port", "connect", "collect_info",
                                        "set_address", "download", "burn", "report_check"}));
    // The report after the burn is the receiver as the upgrade left it.
    ASSERT_TRUE(upgrade.after.has_value());
    EXPECT_EQ(upgrade.after->chunks.size(), upgrade.before->chunks.size());
    EXPECT_EQ(upgrade.verification, "report_check");
    EXPECT_EQ(upgrade.verificationResult, "passed");
    EXPECT_TRUE(upgrade.succeeded);
    EXPECT_LE(upgrade.startedUtc, upgrade.endedUtc);

    const records::JobRecord& dumped = kept[0];
    EXPECT_EQ(dumped.kind, "dump");
    EXPECT_EQ(dumped.imagePath, dump);
    const Bytes flash = Flash();
    EXPECT_EQ(dumped.imageSize, flash.size());
    EXPECT_EQ(dumped.imageSha256, records::Sha256Hex(flash.data(), flash.size()));
    EXPECT_EQ(StageNames(dumped), (std::vector<std::string>{"open_port", "connect", "dump"}));
    EXPECT_TRUE(dumped.succeeded);
    EXPECT_EQ(dumped.verification, "");
    EXPECT_NE(dumped.uuid, upgrade.uuid);
}

TEST_P(JobRecordsCliTest, TheReadBackOfAnUpgradeAndAVerifyAreRecordedWithTheirResult) {
    StartSim();
    const std::string image = Image();
    ProgramRun run = Stbflash("upgrade", "--type allcode --verify " + image);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    run = Stbflash("verify", "--type allcode " + image);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    const std::vector<records::JobRecord> kept = Kept();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].verification, "report_check+read_back");
    EXPECT_EQ(kept[1].verificationResult, "passed");
    const records::JobRecord& verify = kept[0];
    EXPECT_EQ(verify.kind, "verify");
    EXPECT_EQ(verify.verification, "read_back");
    EXPECT_EQ(verify.verificationResult, "passed");
    EXPECT_EQ(verify.imageSha256, kept[1].imageSha256);
    EXPECT_NE(verify.imageSha256, "");
    EXPECT_TRUE(verify.succeeded);
}

TEST_P(JobRecordsCliTest, ARefusedUpgradeIsRecordedAsFailedAtItsStage) {
    sim::SimOptions options = FastOptions();
    options.factory.hardwareText = "7726K2 HW.A";
    StartSim(options);
    const ProgramRun run = Stbflash("upgrade", Image());
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<records::JobRecord> kept = Kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FALSE(kept[0].succeeded);
    EXPECT_EQ(kept[0].resultText, "collect_info: refused");
    EXPECT_TRUE(kept[0].before.has_value());
}

TEST_P(JobRecordsCliTest, ADamagedRecordsFileIsReportedAndTheJobStillSucceeds) {
    StartSim();
    std::ofstream(Records(), std::ios::binary) << std::string(4096, '\x07');
    const ProgramRun run = Stbflash("dump", dir_.File("flash.bin"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("bytes written to"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("stbflash: Job record not kept: records file " + Records() +
                           ": cannot read it: it is not a records database"),
              std::string::npos)
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, JobRecordsCliTest,
                         ::testing::Values(sim::Generation::Packet, sim::Generation::Echo),
                         GenerationName);

}  // namespace
}  // namespace stb::test
