// A simulated receiver: one boot loader of either generation serving the master side of a
// pseudo-terminal, on its own thread or on the caller's. The system opens devicePath() (or the
// link) as its serial device. Used by the program stbsim and, in-process, by tests:
//
//   stb::sim::SimOptions options;           // packet generation, factory flash
//   stb::sim::StbSim sim(options);
//   ASSERT_EQ(sim.Open(), "");              // pty, flash, link, trace
//   sim.Start();                            // serve on a thread
//   ... open sim.devicePath() and talk ...
//   std::vector<std::uint8_t> flash = sim.Flash();
//   sim.Stop();                             // also done by the destructor
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_options.h"

namespace stb::sim {

class FlashModel;
class SimLine;
class SimTrace;

class StbSim {
  public:
    explicit StbSim(SimOptions options);
    ~StbSim();
    StbSim(const StbSim&) = delete;
    StbSim& operator=(const StbSim&) = delete;

    // Prepares everything; "" on success, else what went wrong.
    std::string Open();
    const std::string& devicePath() const { return devicePath_; }

    // Serves on the caller's thread until Stop() or, with once, until "reboot".
    void Run();
    // Serves on a thread of its own.
    void Start();
    // Ends serving (from any thread, also from a signal-watching one) and joins the thread.
    void Stop();
    // True once Run() has returned.
    bool finished() const { return finished_.load(); }
    // Waits until Run() has returned or timeoutMs passed; true when it has returned.
    bool WaitFinished(std::uint32_t timeoutMs);

    // The flash as it is now; safe from any thread.
    std::vector<std::uint8_t> Flash() const;
    // Number of burns carried out.
    int burnCount() const { return burnCount_.load(); }

    // With nextBoxAfterMs: while the firmware of a rebooted box runs, switches the next box on
    // now (from any thread, also from a signal-watching one); ignored at other times.
    void SwitchNextBoxOn() { switchNextBoxOn_ = true; }
    // Boxes switched on so far, the first one included.
    int boxCount() const { return boxCount_.load(); }

  private:
    void Serve();
    // A rebooted box runs its firmware: silent, deaf to the boot loader's handshake. Then the
    // next box comes on; false when asked to stop first.
    bool RunFirmwareUntilNextBox(SimLine& line);
    // The line's settings as openpty left them, after a session that the host ends.
    void ResetLineSettings();
    void OnBurned();
    bool SaveFlash();

    SimOptions options_;
    int master_ = -1;
    int spareSlave_ = -1;  // keeps the master from seeing hang-ups between host closes and opens
    std::string devicePath_;
    std::vector<std::uint8_t> factoryFlash_;  // what every box leaves the factory with
    std::unique_ptr<FlashModel> flash_;
    std::unique_ptr<SimTrace> trace_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> burnCount_{0};
    std::atomic<bool> switchNextBoxOn_{false};
    std::atomic<int> boxCount_{1};
    std::mutex finishedMutex_;
    std::condition_variable finishedSignal_;
};

}  // namespace stb::sim
