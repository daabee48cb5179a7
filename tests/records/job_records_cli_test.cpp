// Every job of `stbflash upgrade` and `dump` leaves its record, run as processes against a
// simulated receiver of either generation: the fields a job fills, a refused job, a records
// file that cannot be written, which the job reports and otherwise ignores, and one on a full
// disk, whose record waits for the next job.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "common/sha256.h"
#include "records/record_copier.h"
#include "records/record_store.h"
#include "tests/job/job_sim_fixture.h"
#include "tests/records/postgres_server.h"
#include "tests/records/stalling_proxy.h"
#include "tests/support/program_run.h"

namespace stb::test {
namespace {

// Runs the built stbflash as a separate process against a simulated receiver's device path, then
// opens the records file from outside to see what the job left there. Most tests follow one path:
// start the simulator, write an image, run the program to its end, then read the records back and
// compare them with the image or the flash. The simulator has to be started first, since the
// command lines take their port from it. Jobs that must be signalled, started from another
// directory or run on a full disk build their own command lines instead of using the shared
// helper.
class JobRecordsCliTest : public JobAgainstSim {
  protected:
    // Runs within one test share this file, so their records add up unless the test removes it.
    std::string Records() const { return dir_.File("jobs.sqlite"); }

    ProgramRun Stbflash(const std::string& command, const std::string& arguments) {
        // The pieces are joined with spaces into one command line that a shell splits, so an
        // argument holding spaces needs its own quotes, as in --type 'allcode + bootloader'. Each
        // run names the same two output files; use the returned ProgramRun to tell runs apart.
        return RunProgram(
            STBFLASH_PATH,
            command + " --records " + Records() + " --port " + sim_->devicePath() + " " + arguments,
            dir_.File("stdout.txt"), dir_.File("stderr.txt"));
    }

    std::string Image() {
        const std::string path = dir_.File("newer.abs");
        // image_ keeps what was just written, so tests can compare a record's size and hash with
        // the bytes in memory.
        image_ = WriteLayout(NewerImageLayout(), path);
        return path;
    }

    std::vector<records::JobRecord> Kept() {
        records::RecordStore store;
        std::vector<records::JobRecord> found;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a vector. On a failure the caller gets what was found so far,
        // and its own size check stops the test.
        EXPECT_TRUE(store.Open(Records()).ok());
        EXPECT_TRUE(store.Find({}, found).ok());
        return found;
    }

    static std::vector<std::string> StageNames(const records::JobRecord& record) {
        std::vector<std::string> names;
        // The record's order is kept, so comparing the result with a list checks the sequence of
        // the stages as well as their names.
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
    // Find gives the newest record first: the upgrade ran first and is at index 1, the dump after
    // it at index 0.
    const records::JobRecord& upgrade = kept[1];
    EXPECT_EQ(upgrade.kind, "upgrade");
    EXPECT_EQ(upgrade.program, "stbflash");
    EXPECT_EQ(upgrade.portDevice, sim_->devicePath());
    EXPECT_EQ(upgrade.upgradeType, "allcode");
    EXPECT_EQ(upgrade.imagePath, image);
    EXPECT_EQ(upgrade.imageSize, image_.bytes.size());
    EXPECT_EQ(upgrade.imageSha256, Sha256Hex(image_.bytes.data(), image_.bytes.size()));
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
    EXPECT_EQ(upgrade.resultText, "receiver's report checked");
    // An end left empty, as an interrupted job leaves it, would sort before the start and fail
    // here; equal times pass.
    EXPECT_LE(upgrade.startedUtc, upgrade.endedUtc);

    const records::JobRecord& dumped = kept[0];
    EXPECT_EQ(dumped.kind, "dump");
    EXPECT_EQ(dumped.imagePath, dump);
    const Bytes flash = Flash();
    // For a dump the image fields describe the file it wrote, so size and hash must be those of
    // the whole flash.
    EXPECT_EQ(dumped.imageSize, flash.size());
    EXPECT_EQ(dumped.imageSha256, Sha256Hex(flash.data(), flash.size()));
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
    // With --verify the read-back comes on top of the report check, and the record names both,
    // joined by a plus. The verify command below has no burn to report on and names the read-back
    // alone.
    EXPECT_EQ(kept[1].verification, "report_check+read_back");
    EXPECT_EQ(kept[1].verificationResult, "passed");
    // What each success rests on, in the words the command line gives it.
    EXPECT_EQ(kept[1].resultText, "read back byte for byte");
    const records::JobRecord& verify = kept[0];
    EXPECT_EQ(verify.resultText, "read back byte for byte");
    EXPECT_EQ(verify.kind, "verify");
    EXPECT_EQ(verify.verification, "read_back");
    EXPECT_EQ(verify.verificationResult, "passed");
    EXPECT_EQ(verify.imageSha256, kept[1].imageSha256);
    // The comparison above would also hold if both hashes were empty; this rules that out.
    EXPECT_NE(verify.imageSha256, "");
    EXPECT_TRUE(verify.succeeded);
}

// The image's main code is shorter than the receiver's, so the block lists differ.
ImageLayout ShiftedLayout() {
    // Only two offsets change from the layout that upgrades without complaint elsewhere, so
    // hardware and boot loader texts still suit the receiver and the block list alone brings the
    // refusal.
    ImageLayout layout = NewerImageLayout();
    layout.chunks[2].nextOffset = 0xF0000;
    layout.chunks[3].nextOffset = 0x90000;
    return layout;
}

// One upgrade that must be refused while the receiver's information is collected: how the receiver
// differs, which image is sent, and the exact text and reason its record must hold.
struct Refusal {
    const char* name;
    // Null leaves the receiver as FastOptions describes it; the loop tests for that before
    // calling.
    std::function<void(sim::SimOptions&)> receiver;
    ImageLayout image;
    // Pasted directly in front of the image path, so it is either empty or ends with a space:
    // "--type maincode " plus the path gives two separate arguments.
    const char* type;
    std::string resultText;
    std::string resultReason;
};

TEST_P(JobRecordsCliTest, EachRefusalIsRecordedWithItsOwnTextAndReason) {
    const Refusal refusals[] = {
        {"hardware that does not match",
         [](sim::SimOptions& o) { o.factory.hardwareText = "7726K2 HW.A"; }, NewerImageLayout(), "",
         "collect_info: SW is not designed for this HW, please change back to offical SW!",
         "the image's hardware text is \"7726K1 HW.B\", the receiver's \"7726K2 HW.A\""},
        {"a boot loader older than the receiver's",
         [](sim::SimOptions& o) { o.factory.loaderText = "Q5817 BL 2.03"; }, NewerImageLayout(),
         "--type 'allcode + bootloader' ",
         "collect_info: The bootloader version of software is too low, please check it!",
         "the image's boot loader is \"Q5817 BL 1.03\", the receiver's \"Q5817 BL 2.03\""},
        {"the block-list question answered No", nullptr, ShiftedLayout(), "--type maincode ",
         "collect_info: Block list not match, upgrade all code is suggested. Are you sure to "
         "continue?",
         "the question was answered No"},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.name);
        // Fresh options for each case, so one case's hardware or loader text does not carry over
        // into the next.
        sim::SimOptions options = FastOptions();
        if (c.receiver) {
            c.receiver(options);
        }
        StartSim(options);
        const std::string image = dir_.File("refused.abs");
        image_ = WriteLayout(c.image, image);
        // Each case expects exactly one record; without this the second would find two. On the
        // first pass there is no file yet, and remove then just returns false.
        std::filesystem::remove(Records());
        const ProgramRun run = Stbflash("upgrade", std::string(c.type) + image);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const std::vector<records::JobRecord> kept = Kept();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_FALSE(kept[0].succeeded);
        // A refusal keeps code 0, so a zero code does not mean success; the succeeded field tells.
        EXPECT_EQ(kept[0].resultCode, 0u) << "no code from the line or the receiver";
        EXPECT_EQ(kept[0].resultText, c.resultText);
        EXPECT_EQ(kept[0].resultReason, c.resultReason);
        // The refusal comes after the receiver has reported itself, so what it reported is on
        // record even though nothing was burned.
        EXPECT_TRUE(kept[0].before.has_value());
        sim_.reset();
    }
}

TEST_P(JobRecordsCliTest, TheImagesPathIsKeptAbsoluteAndBothSnTextsByName) {
    StartSim();
    // Called only to write newer.abs; the path it returns is left unused because the command below
    // names the file relative to its directory.
    Image();
    // The cd and the program form one shell command, so ./newer.abs is resolved from the test's
    // directory, not from the one the test runs in.
    const ProgramRun run = RunProgram("cd " + dir_.File("") + " && " + STBFLASH_PATH,
                                      "upgrade --records " + Records() + " --port " +
                                          sim_->devicePath() + " --type allcode ./newer.abs",
                                      dir_.File("stdout.txt"), dir_.File("stderr.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<records::JobRecord> kept = Kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].imagePath, dir_.File("newer.abs"));
    EXPECT_EQ(kept[0].imageSnText, "7726K1 HW.B");
    EXPECT_EQ(kept[0].receiverSnText, sim::FACTORY_HARDWARE_TEXT) << "the receiver's own";
}

TEST_P(JobRecordsCliTest, ADamagedRecordsFileIsReportedAndTheJobStillSucceeds) {
    StartSim();
    // The temporary stream closes at the end of this statement, so all 4096 bytes are in the file
    // before the program opens it.
    std::ofstream(Records(), std::ios::binary) << std::string(4096, '\x07');
    const ProgramRun run = Stbflash("dump", dir_.File("flash.bin"));
    // The job's result and its record are judged apart: exit code 0 and the usual message on
    // stdout, with the trouble over the record on stderr only.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("bytes written to"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("stbflash: Job record not kept: records file " + Records() +
                           ": cannot read it: it is not a records database"),
              std::string::npos)
        << run.err;
}

TEST_P(JobRecordsCliTest, AStalledServerHoldsTheEndAFewSecondsAtMostAndASignalEndsItAtOnce) {
    PostgresServer server;
    ASSERT_TRUE(server.ready()) << server.failure();
    StartSim();
    const auto endWait = std::chrono::milliseconds(records::COPY_END_WAIT_MS);
    int n = 0;
    // Both passes use the same records file, which is why two records wait at the end; the counter
    // gives each dump its own output file.
    for (const bool signalled : {false, true}) {
        SCOPED_TRACE(signalled ? "SIGTERM once the dump is written" : "no signal");
        StallingProxy proxy(server.port(), StallPoint::AtFirstStatement);
        // The address is the proxy's port, not the server's, so the copy meets the stall instead
        // of a server that answers.
        const std::string url = "postgresql://" + std::string(PostgresServer::USER) + ":" +
                                PostgresServer::PASSWORD +
                                "@127.0.0.1:" + std::to_string(proxy.port()) + "/postgres";
        const std::string output = dir_.File("flash-" + std::to_string(n++) + ".bin");
        BackgroundProgram program(STBFLASH_PATH,
                                  {"dump", "--records", Records(), "--records-server", url,
                                   "--port", sim_->devicePath(), output},
                                  dir_.File("run.txt"));
        ASSERT_TRUE(program.started());
        // Waiting for this message keeps the dump's own duration out of the measurement and makes
        // the signal land after the dump, while the program is ending.
        ASSERT_TRUE(program.WaitFor("bytes written", 60000)) << program.Output();
        if (signalled) {
            program.Signal(SIGTERM);
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(program.Wait(30000), -1) << program.Output();
        const auto took = std::chrono::steady_clock::now() - start;
        // A program that ignored the signal and sat out the whole wait would exceed half of it and
        // fail. Without a signal the full wait is allowed, plus three seconds for the process to
        // finish.
        EXPECT_LT(took, signalled ? endWait / 2 : endWait + std::chrono::seconds(3));
        // The password was part of the URL on the command line; no message may repeat it.
        EXPECT_EQ(program.Output().find(PostgresServer::PASSWORD), std::string::npos);
        if (!signalled) {
            EXPECT_NE(program.Output().find("not copied to the records server"), std::string::npos)
                << program.Output();
        }
    }
    records::RecordStore store;
    std::vector<records::JobRecord> waiting;
    ASSERT_TRUE(store.Open(Records()).ok());
    ASSERT_TRUE(store.Unpushed(waiting).ok());
    EXPECT_EQ(waiting.size(), 2u) << "both wait for the next push";
}

// A process killed outright during the burn still leaves its job on record: kept as the burn
// began, it reads "interrupted during the burn"; it waits to be copied to a server until no job
// could still be running it. (A job that ends keeps one record, its end in place of that one:
// AnUpgradeAndADumpEachLeaveTheirRecord.)
TEST_P(JobRecordsCliTest, AJobKilledDuringTheBurnIsRecordedAsInterruptedThere) {
    sim::SimOptions options = FastOptions();
    // At 256 KiB a second each MiB burns for four seconds, which leaves the 20 ms polling below
    // ample time to see the record and kill the program.
    options.burnRateKiBps = 256;  // a burn of seconds
    StartSim(options);
    const std::string image = Image();
    BackgroundProgram program(STBFLASH_PATH,
                              {"upgrade", "--records", Records(), "--port", sim_->devicePath(),
                               "--type", "allcode", image},
                              dir_.File("run.txt"));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.WaitFor("Start burning.", 60000)) << program.Output();
    // Killed once the burn has begun, as its record shows.
    std::vector<records::JobRecord> kept;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The message about burning may appear before the record can be read, so the file is polled
    // until a record shows. A failed open is simply tried again, and the deadline keeps a record
    // that never comes from hanging the test.
    while (kept.empty() && std::chrono::steady_clock::now() < deadline) {
        records::RecordStore reader;
        if (reader.OpenForReading(Records()).ok()) {
            reader.Find({}, kept);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // SIGKILL cannot be caught, so whatever is on record afterwards was written before the program
    // died.
    program.Signal(SIGKILL);
    program.Wait(30000);
    EXPECT_EQ(sim_->burnCount(), 0) << "killed before the burn had ended";

    kept = Kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FALSE(kept[0].succeeded);
    EXPECT_EQ(kept[0].resultText, "burn: interrupted during the burn");
    EXPECT_EQ(kept[0].endedUtc, "");
    // The burn had begun but not ended, so it has no duration of its own and the list stops at the
    // download.
    EXPECT_EQ(StageNames(kept[0]),
              (std::vector<std::string>{"load_image", "open_port", "connect", "collect_info",
                                        "set_address", "download"}));
    records::RecordStore store;
    std::vector<records::JobRecord> waiting;
    ASSERT_TRUE(store.Open(Records()).ok());
    ASSERT_TRUE(store.Unpushed(waiting).ok());
    EXPECT_TRUE(waiting.empty()) << "not copied while its job could still be running";
    const ProgramRun history = RunProgram(STBFLASH_PATH, "history --records " + Records(),
                                          dir_.File("history.txt"), dir_.File("history-err.txt"));
    EXPECT_NE(history.out.find("FAILED: burn: interrupted during the burn"), std::string::npos)
        << history.out;
}

// A job on a full disk: its record waits off the disk and says where, history still reads the
// file, and once there is room again the next job's record takes the waiting one with it. The
// disk is a 1 MiB tmpfs filled to the last byte, mounted in a namespace of the script's own.
TEST_P(JobRecordsCliTest, ARecordThatCannotBeWrittenWaitsAndHistoryReadsTheFullDisk) {
    // Tries out an unprivileged user and mount namespace with a command that does nothing, so a
    // system that forbids them skips the test instead of failing it.
    if (RunProgram("unshare", "-rm true", dir_.File("probe.txt"), dir_.File("probe-err.txt"))
            .exitCode != 0) {
        GTEST_SKIP() << "no mount namespace for a full disk here";
    }
    StartSim();
    const std::string image = Image();
    // This record goes into the ordinary file, which the script copies to the small disk: the file
    // there starts with one job.
    ASSERT_EQ(Stbflash("upgrade", "--type allcode " + image).exitCode, 0);
    const std::string full = dir_.File("full");
    const std::string runtime = dir_.File("runtime");
    std::filesystem::create_directories(full);
    std::filesystem::create_directories(runtime);
    // XDG_RUNTIME_DIR is meant to be accessible to its owner alone. It lies outside the full disk,
    // so there is room for the waiting record.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string records = full + "/jobs.sqlite";
    const std::string upgrade = std::string(STBFLASH_PATH) + " upgrade --records " + records +
                                " --port " + sim_->devicePath() + " --type allcode " + image;
    // The order matters: the records file is copied while there is room, then dd fills the rest.
    // dd ends with an error when the disk is full, which is expected and does not stop the script,
    // as set -e is not used. Exit codes tell the steps apart: 99 for the mount, 1 for the first
    // upgrade, 2 for history on the full disk, 3 for the second upgrade.
    std::ofstream(dir_.File("full-disk.sh"))
        << "set -u\n"
        << "export XDG_RUNTIME_DIR=" << runtime << "\n"
        << "mount -t tmpfs -o size=1m tmpfs " << full << " || exit 99\n"
        << "cp " << Records() << " " << records << "\n"
        << "dd if=/dev/zero of=" << full << "/fill bs=4k 2>/dev/null\n"
        << upgrade << " >/dev/null 2>" << dir_.File("first-err.txt") << " || exit 1\n"
        << "ls " << runtime << "/stbflash-waiting-records >" << dir_.File("waiting.txt") << "\n"
        << STBFLASH_PATH << " history --json --records " << records << " >"
        << dir_.File("full-history.txt") << " || exit 2\n"
        << "rm " << full << "/fill\n"
        << upgrade << " >/dev/null 2>" << dir_.File("second-err.txt") << " || exit 3\n"
        << "ls " << runtime << "/stbflash-waiting-records >" << dir_.File("left.txt") << "\n"
        << STBFLASH_PATH << " history --json --records " << records << "\n";
    // The mount disappears with the namespace when the script ends, so what is checked below was
    // written to files outside it or to the script's stdout.
    const ProgramRun run = RunProgram("unshare", "-rm sh " + dir_.File("full-disk.sh"),
                                      dir_.File("stdout.txt"), dir_.File("stderr.txt"));
    if (run.exitCode == 99) {
        GTEST_SKIP() << "no tmpfs mount here: " << run.err;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err << ReadText(dir_.File("first-err.txt"))
                               << ReadText(dir_.File("second-err.txt"));

    const std::string waiting = ReadText(dir_.File("waiting.txt"));
    ASSERT_NE(waiting.find(".waiting.json"), std::string::npos) << waiting;
    // ls writes one name per line into a file, so the first line is the waiting record's name,
    // needed for the exact message below.
    const std::string file = waiting.substr(0, waiting.find('\n'));
    EXPECT_EQ(ReadText(dir_.File("first-err.txt")),
              "stbflash: Job record not written to " + records + " yet (records file " + records +
                  ": cannot read it: disk I/O error); it waits in " + runtime +
                  "/stbflash-waiting-records/" + file +
                  " and goes into the records file with the next job's record\n");
    // The full disk's file is read as it was: the one job from before.
    const std::string fullHistory = ReadText(dir_.File("full-history.txt"));
    // With --json history prints one line per record, so counting line ends counts jobs.
    EXPECT_EQ(std::count(fullHistory.begin(), fullHistory.end(), '\n'), 1) << fullHistory;
    EXPECT_EQ(ReadText(dir_.File("second-err.txt")), "");
    EXPECT_EQ(ReadText(dir_.File("left.txt")), "");
    // Three jobs: the one copied in at the start, the one that waited, and the second upgrade,
    // whose record brought it along.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
}

// Each test above runs once for each generation of receiver, with the generation in its name.
INSTANTIATE_TEST_SUITE_P(BothGenerations, JobRecordsCliTest, ::testing::ValuesIn(BOTH_GENERATIONS),
                         GenerationName);

}  // namespace
}  // namespace stb::test
