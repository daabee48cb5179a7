// Simulated receivers and the allcode image behind the station tests.
#include "tests/station/station_fixture.h"

#include <algorithm>

namespace stb::test {

// Opens the simulator, copies its flash and only then starts it, so before holds the contents from
// ahead of any upgrade, which Upgraded later builds on.
SimulatedReceiver::SimulatedReceiver(sim::SimOptions options)
    : sim(std::make_unique<sim::StbSim>(options)) {
    EXPECT_EQ(sim->Open(), "");
    before = sim->Flash();
    sim->Start();
}

sim::SimOptions ReceiverOptions(sim::Generation generation, std::uint32_t paceBaud,
                                std::uint32_t burnRateKiBps) {
    sim::SimOptions options;
    options.protocol = generation;
    options.paceBaud = paceBaud;
    options.burnRateKiBps = burnRateKiBps;
    return options;
}

// Passes image_ to ChooseUpgradeOf; Upgraded reads the same member, so a test calls this first.
BayJob StationTest::AllcodeJob(bool once) {
    JobState state;
    ChooseUpgradeOf(state, NewerImageLayout(), dir_.File("newer.abs"), "allcode", image_);
    BayJob job;
    job.image = state.choices.image;
    job.table = state.chunkTable;
    job.writeBootLoader = state.writeBootLoader;
    job.once = once;
    return job;
}

Bytes StationTest::Upgraded(const SimulatedReceiver& receiver) const {
    Bytes expected = receiver.before;
    // Offsets match in both buffers and ALLCODE_TO itself is excluded. std::copy checks no bounds,
    // so both must reach ALLCODE_TO. Bytes outside the range stay as before, so a whole-flash
    // comparison also catches stray writes.
    std::copy(image_.bytes.begin() + ALLCODE_FROM, image_.bytes.begin() + ALLCODE_TO,
              expected.begin() + ALLCODE_FROM);
    return expected;
}

}  // namespace stb::test
