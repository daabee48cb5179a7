// What the station tests share: simulated receivers of either generation, each on its own
// pseudo-terminal and thread, an image in the receivers' layout taken as Browse and Next take
// it, and the flash each receiver must hold after an allcode upgrade.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/stb_sim.h"
#include "station/bay.h"
#include "tests/job/job_sim_fixture.h"

namespace stb::test {

// allcode rewrites from behind the boot loader to the end of the last chunk.
inline constexpr std::uint32_t ALLCODE_FROM = SIM_SN_AT;
inline constexpr std::uint32_t ALLCODE_TO = SIM_USERDATA_AT + 0x880;

struct SimulatedReceiver {
    explicit SimulatedReceiver(sim::SimOptions options);
    std::string device() const { return sim->devicePath(); }

    std::unique_ptr<sim::StbSim> sim;
    Bytes before;  // its flash as it started
};

sim::SimOptions ReceiverOptions(sim::Generation generation, std::uint32_t paceBaud = 0,
                                std::uint32_t burnRateKiBps = 0);

class StationTest : public ::testing::Test {
  protected:
    // The image of NewerImageLayout() in a file, chosen as "allcode".
    BayJob AllcodeJob(bool once);
    // receiver's starting flash with the allcode part of the image in place.
    Bytes Upgraded(const SimulatedReceiver& receiver) const;

    TempDir dir_;
    BuiltImage image_;
};

}  // namespace stb::test
