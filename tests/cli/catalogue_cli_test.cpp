// A catalogue of images against a bench of simulated receivers of several hardware kinds and
// both generations: `stbflash catalogue` and its exit codes, and `upgrade --catalogue`, which
// gives each receiver its own image and refuses, before any image data, one that has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sha256.h"
#include "image/image_catalogue.h"
#include "records/record_store.h"
#include "tests/job/job_sim_fixture.h"
#include "tests/support/program_run.h"

namespace stb::test {
namespace {

// Three kinds of receiver: their hardware texts differ in the six bytes compared.
constexpr const char* KIND_ONE = "7726K1 HW.B";
constexpr const char* KIND_TWO = "7726K2 HW.C";
constexpr const char* KIND_THREE = "7726K3 HW.D";

// A running simulated receiver and the flash it held before any job. The simulator sits behind a
// pointer, so the struct can be moved out of StartReceiver but not copied.
struct BenchReceiver {
    std::unique_ptr<sim::StbSim> sim;
    Bytes before;
};

BenchReceiver StartReceiver(sim::Generation generation, const std::string& hardware) {
    sim::SimOptions options;
    options.burnRateKiBps = 0;
    options.protocol = generation;
    options.factory.hardwareText = hardware;
    BenchReceiver receiver{std::make_unique<sim::StbSim>(options), {}};
    EXPECT_EQ(receiver.sim->Open(), "");
    // Copied before Start, while no job can have written to the flash yet.
    receiver.before = receiver.sim->Flash();
    receiver.sim->Start();
    return receiver;
}

// What an "allcode" upgrade leaves: the flash as it was with the image's code area in place.
Bytes WithCodeOf(const Bytes& before, const BuiltImage& image) {
    // Image and flash use the same offsets, so the range from SIM_SN_AT up to, but not including,
    // end is copied to the same place. What lies before and after it stays the receiver's own,
    // which is how a test notices a job that wrote too much. Both must be at least end bytes long.
    Bytes expected = before;
    const std::uint32_t end = SIM_USERDATA_AT + 0x880;
    std::copy(image.bytes.begin() + SIM_SN_AT, image.bytes.begin() + end,
              expected.begin() + SIM_SN_AT);
    return expected;
}

std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::vector<nlohmann::json> objects;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // With exceptions off, a line that is not JSON becomes a discarded value in its place, so
        // the number of objects stays the number of lines.
        objects.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return objects;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CatalogueCliTest : public ::testing::Test {
  protected:
    // dir_ is built before this body runs, so its path can be used here. Each test starts with an
    // empty catalogue folder.
    CatalogueCliTest() { std::filesystem::create_directory(Folder()); }

    ProgramRun Stbflash(const std::string& arguments) {
        return RunProgram(STBFLASH_PATH, arguments, dir_.File("stdout.txt"),
                          dir_.File("stderr.txt"));
    }

    std::string Folder() const { return dir_.File("catalogue"); }
    std::string InFolder(const std::string& name) const { return Folder() + "/" + name; }

    // The hardware text decides which receivers the image is for. The version of chunk 2 only
    // makes two images for the same receivers differ in content.
    BuiltImage AddImage(const std::string& name, const std::string& hardware,
                        const std::string& mainVersion = "M2.0") {
        ImageLayout layout = NewerImageLayout(SUITED_LOADER, hardware);
        layout.chunks[2].version = mainVersion;
        return WriteLayout(layout, InFolder(name));
    }

    std::string Records() const { return dir_.File("jobs.sqlite"); }

    // The filter is left empty so that it narrows nothing: refused jobs come back along with the
    // successful ones.
    std::vector<records::JobRecord> Kept() {
        records::RecordStore store;
        std::vector<records::JobRecord> found;
        EXPECT_TRUE(store.Open(Records()).ok());
        EXPECT_TRUE(store.Find({}, found).ok());
        return found;
    }

    // A copy of an image cut short, as a copy that did not finish leaves it.
    void AddDamaged(const std::string& name, const BuiltImage& image) {
        // 0x1000 keeps the first 4096 bytes, far short of a whole image.
        WriteBytes(Bytes(image.bytes.begin(), image.bytes.begin() + 0x1000), InFolder(name));
    }

    TempDir dir_;
};

// Three receivers meet a catalogue that has images for two of them and one damaged file. The order
// of the jobs matters: the records are compared further down by their age.
TEST_F(CatalogueCliTest, EachReceiverOfAMixedBenchIsFlashedWithItsOwnImageAndTheOtherRefused) {
    const BuiltImage one = AddImage("kind-one.abs", KIND_ONE);
    const BuiltImage two = AddImage("kind-two.abs", KIND_TWO);
    AddDamaged("half-copied.abs", one);
    BenchReceiver packetOne = StartReceiver(sim::Generation::Packet, KIND_ONE);
    BenchReceiver echoTwo = StartReceiver(sim::Generation::Echo, KIND_TWO);
    BenchReceiver echoThree = StartReceiver(sim::Generation::Echo, KIND_THREE);

    // Pointers are listed because a BenchReceiver cannot be copied into the list.
    for (BenchReceiver* receiver : {&packetOne, &echoTwo}) {
        const ProgramRun run = Stbflash("upgrade --records " + Records() + " --port " +
                                        receiver->sim->devicePath() + " --catalogue " + Folder());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const std::string taken = receiver == &packetOne ? "kind-one.abs" : "kind-two.abs";
        EXPECT_TRUE(Contains(run.out, "Image for this receiver: " + InFolder(taken))) << run.out;
        // The damaged file is named and left out; the jobs go on without it.
        EXPECT_TRUE(Contains(run.err, InFolder("half-copied.abs") + " is left out")) << run.err;
    }
    // Compared after both upgrades, so a second job that disturbed the first receiver would show
    // too.
    EXPECT_TRUE(packetOne.sim->Flash() == WithCodeOf(packetOne.before, one));
    EXPECT_TRUE(echoTwo.sim->Flash() == WithCodeOf(echoTwo.before, two));

    const ProgramRun refused = Stbflash("upgrade --json --records " + Records() + " --port " +
                                        echoThree.sim->devicePath() + " --catalogue " + Folder());
    EXPECT_EQ(refused.exitCode, 1) << refused.out;
    const std::vector<nlohmann::json> events = JsonLines(refused.out);
    // On an empty list the loop below would check nothing and back() would have no element to
    // give.
    ASSERT_FALSE(events.empty());
    for (const nlohmann::json& event : events) {
        // No event may belong to the download or to the setting of its address, and none may
        // announce an image: the refusal has to come before them. An event without the key reads
        // as "" and passes.
        EXPECT_NE(event.value("stage", ""), "download") << event;
        EXPECT_NE(event.value("stage", ""), "set_address") << event;
        EXPECT_NE(event.value("event", ""), "image") << event;
    }
    const nlohmann::json& result = events.back();
    EXPECT_EQ(result["summary"], "not upgraded: No image in the catalogue is for this receiver!");
    // The reason gives the receiver's whole hardware text, so that the right image can be looked
    // for, and the folder it belongs in.
    EXPECT_TRUE(Contains(result["reason"],
                         "no image in the catalogue is for this receiver: hardware \"7726K3 "
                         "HW.D\", boot loader \"Q5817 BL 1.03\", 2 MiB flash; put the image made "
                         "for it into " +
                             Folder()))
        << result;
    // A burn of the very same bytes would leave the flash equal, so the burns are counted as well.
    EXPECT_EQ(echoThree.sim->burnCount(), 0);
    EXPECT_TRUE(echoThree.sim->Flash() == echoThree.before);

    // Each record names the image its job took; the refusal is kept as one, with no image.
    // The newest record comes first.
    const std::vector<records::JobRecord> kept = Kept();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_FALSE(kept[0].succeeded);
    EXPECT_EQ(kept[0].resultText, std::string("collect_info: ") + NO_CATALOGUE_IMAGE_TEXT);
    // With no image chosen, the record's path is the catalogue folder itself and its hash is
    // empty.
    EXPECT_EQ(kept[0].imagePath, Folder());
    EXPECT_EQ(kept[0].imageSha256, "");
    // Listed newest first to match the store: the refusal is kept[0], kind two's job kept[1] and
    // kind one's kept[2]. So entry k belongs to kept[k + 1].
    const std::vector<std::pair<const BuiltImage*, const char*>> taken = {{&two, KIND_TWO},
                                                                          {&one, KIND_ONE}};
    for (std::size_t k = 0; k < taken.size(); ++k) {
        SCOPED_TRACE(taken[k].second);
        const records::JobRecord& record = kept[k + 1];
        const BuiltImage& image = *taken[k].first;
        EXPECT_TRUE(record.succeeded);
        EXPECT_EQ(record.imagePath, InFolder(k == 0 ? "kind-two.abs" : "kind-one.abs"));
        EXPECT_EQ(record.imageSha256, Sha256Hex(image.bytes.data(), image.bytes.size()));
        EXPECT_EQ(record.imageSnText, taken[k].second);
    }
}

TEST_F(CatalogueCliTest, AnUpgradeNamesTheImageItTookInItsJsonEvents) {
    AddImage("kind-one.abs", KIND_ONE);
    AddImage("kind-two.abs", KIND_TWO);
    BenchReceiver receiver = StartReceiver(sim::Generation::Packet, KIND_TWO);
    const ProgramRun run = Stbflash("upgrade --json --port " + receiver.sim->devicePath() +
                                    " --catalogue " + Folder());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<nlohmann::json> events = JsonLines(run.out);
    const auto image = std::find_if(events.begin(), events.end(), [](const nlohmann::json& e) {
        return e.value("event", "") == "image";
    });
    ASSERT_NE(image, events.end()) << run.out;
    EXPECT_EQ((*image)["file"], InFolder("kind-two.abs"));
    // A SHA-256 is 32 bytes, written as 64 hex digits.
    EXPECT_EQ((*image)["sha256"].get<std::string>().size(), 64u);
    const auto download = std::find_if(events.begin(), events.end(), [](const nlohmann::json& e) {
        return e.value("stage", "") == "download";
    });
    // Both iterators point into the same list, so their distances from its start are positions:
    // the image is named before the first download event.
    EXPECT_LT(image - events.begin(), download - events.begin());
}

// The two images differ in version but carry the same hardware text. What clashes is the receivers
// they are for, so the program must not pick one by itself.
TEST_F(CatalogueCliTest, TwoImagesForTheSameReceiversAreRefusedAtStartAndBothNamed) {
    AddImage("kind-one.abs", KIND_ONE);
    AddImage("kind-one-again.abs", KIND_ONE, "M2.1");
    BenchReceiver receiver = StartReceiver(sim::Generation::Packet, KIND_ONE);

    const ProgramRun upgrade =
        Stbflash("upgrade --port " + receiver.sim->devicePath() + " --catalogue " + Folder());
    EXPECT_EQ(upgrade.exitCode, 1);
    // The receiver is there and has a fitting image, so only the state of the catalogue can stop
    // this upgrade. The expected order of the two files is that of their names: "-" sorts before
    // ".", so "kind-one-again.abs" precedes "kind-one.abs" although it was written second.
    EXPECT_TRUE(Contains(upgrade.err, "the catalogue " + Folder() + " is refused")) << upgrade.err;
    EXPECT_TRUE(Contains(upgrade.err, InFolder("kind-one-again.abs") + " and " +
                                          InFolder("kind-one.abs") + " are both for"))
        << upgrade.err;
    EXPECT_EQ(receiver.sim->burnCount(), 0);
    EXPECT_TRUE(receiver.sim->Flash() == receiver.before);

    // The listing puts the same clash on its standard output, under "Problems:", and exits with 1
    // as the upgrade does.
    const ProgramRun listing = Stbflash("catalogue " + Folder());
    EXPECT_EQ(listing.exitCode, 1);
    EXPECT_TRUE(Contains(listing.out, "Problems:")) << listing.out;
}

// The same folder is listed twice, first with two good images and then with a damaged one added,
// so the change in exit code comes from that file alone.
TEST_F(CatalogueCliTest, TheListingNamesEachImagesReceiversThenTheProblemsWithItsExitCode) {
    const BuiltImage one = AddImage("kind-one.abs", KIND_ONE);
    AddImage("kind-two.abs", KIND_TWO);

    const ProgramRun clean = Stbflash("catalogue " + Folder());
    EXPECT_EQ(clean.exitCode, 0) << clean.out << clean.err;
    // The line break in the expected text means that nothing follows the path on its line.
    EXPECT_TRUE(Contains(clean.out, InFolder("kind-one.abs") + "\n")) << clean.out;
    EXPECT_TRUE(Contains(clean.out,
                         "For:          hardware \"7726K2\"..., boot loader \"Q5817 BL "
                         "1.0\"..., 2 MiB flash"))
        << clean.out;
    EXPECT_TRUE(Contains(clean.out, "Upgrade Type: \"allcode\", \"sn\", \"maincode\""))
        << clean.out;
    EXPECT_FALSE(Contains(clean.out, "Problems:")) << clean.out;

    AddDamaged("half-copied.abs", one);
    const ProgramRun damaged = Stbflash("catalogue --json " + Folder());
    EXPECT_EQ(damaged.exitCode, 1) << damaged.out;
    const std::vector<nlohmann::json> lines = JsonLines(damaged.out);
    // With --json the whole listing is one object on one line; the lines below index it without
    // further checks.
    ASSERT_EQ(lines.size(), 1u) << damaged.out;
    const nlohmann::json& catalogue = lines[0]["catalogue"];
    EXPECT_EQ(lines[0]["event"], "result");
    EXPECT_EQ(lines[0]["exitCode"], 1);
    // The damaged file counts as a problem and not as an image, so the images stay two.
    ASSERT_EQ(catalogue["images"].size(), 2u);
    ASSERT_EQ(catalogue["problems"].size(), 1u);
    EXPECT_EQ(catalogue["problems"][0]["kind"], "damaged");
    EXPECT_EQ(catalogue["problems"][0]["files"][0], InFolder("half-copied.abs"));

    // A folder that does not exist is a failure of the run, 1; leaving the folder out is a mistake
    // in the command, 2.
    EXPECT_EQ(Stbflash("catalogue " + dir_.File("missing")).exitCode, 1);
    EXPECT_EQ(Stbflash("catalogue").exitCode, 2);
    // An upgrade takes an image or a catalogue, and a type some image of it offers.
    const std::string port = "upgrade --port " + dir_.File("no-port") + " ";
    // The port's path leads nowhere, so these runs need no receiver: the arguments are refused on
    // their own account. Here neither an image nor a catalogue is given, in the next run both are.
    EXPECT_EQ(Stbflash(port).exitCode, 2);
    EXPECT_EQ(Stbflash(port + InFolder("kind-one.abs") + " --catalogue " + Folder()).exitCode, 2);
    // The folder still holds the damaged file, yet the exit code is 2: the unknown type is what
    // gets reported.
    const ProgramRun unknownType = Stbflash(port + "--type nothing --catalogue " + Folder());
    EXPECT_EQ(unknownType.exitCode, 2);
    EXPECT_TRUE(Contains(unknownType.err,
                         "no image in the catalogue offers the Upgrade Type "
                         "\"nothing\""))
        << unknownType.err;
}

}  // namespace
}  // namespace stb::test
