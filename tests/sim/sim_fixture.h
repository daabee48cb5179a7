// A simulator on its own thread and a host line on its device, for the simulator tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sim/stb_sim.h"
#include "tests/sim/host_line.h"

namespace stb::test {

inline constexpr std::uint32_t SN_CHUNK_ID = 0x01FE0100;
inline constexpr std::uint32_t MAINCODE_ID = 0x02FD0200;
inline constexpr std::uint32_t RESOURCE_ID = 0x03FC0100;
inline constexpr std::uint32_t USERDATA_ID = 0x04FB0100;
inline constexpr std::uint32_t CODE_START = 0x10000;  // behind the factory boot loader

class SimTest : public ::testing::Test {
  protected:
    // Starts a simulator with options and opens its device; with handshake, also shakes hands.
    void StartSim(sim::SimOptions options, bool handshake = true) {
        sim_ = std::make_unique<sim::StbSim>(std::move(options));
        ASSERT_EQ(sim_->Open(), "");
        before_ = sim_->Flash();
        sim_->Start();
        host_ = std::make_unique<HostLine>(sim_->devicePath());
        ASSERT_TRUE(host_->isOpen());
        if (handshake) {
            ASSERT_EQ(host_->Handshake().size(), 18u);
        }
    }

    static sim::SimOptions Options(sim::Generation generation) {
        sim::SimOptions options;
        options.protocol = generation;
        options.burnRateKiBps = 0;
        return options;
    }

    void TearDown() override {
        host_.reset();
        sim_.reset();
    }

    std::unique_ptr<sim::StbSim> sim_;
    std::unique_ptr<HostLine> host_;
    Bytes before_;  // the flash when the simulator started
};

// The bytes of a chunk at offset of a flash.
inline Bytes Slice(const Bytes& flash, std::size_t offset, std::size_t count) {
    return Bytes(flash.begin() + static_cast<long>(offset),
                 flash.begin() + static_cast<long>(offset + count));
}

}  // namespace stb::test
