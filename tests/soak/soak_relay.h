// The soak's serial line between the system and a simulated receiver: a pseudo-terminal of its
// own, whose slave the system opens, joined byte for byte to the receiver's device. At a chosen
// moment it closes the line in the middle of a reply, as a pulled USB adapter does, or stops
// passing the receiver's bytes while the line stays open, as a receiver that has died does.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>

namespace stb::soak {

enum class LineCut { None, CloseMidReply, GoSilent };

class SoakRelay {
  public:
    // The cut comes with the receiver's first reply bytes after cutAfterMs from Start().
    SoakRelay(std::string receiverDevice, LineCut cut, std::uint32_t cutAfterMs,
              std::uint32_t seed);
    ~SoakRelay();
    SoakRelay(const SoakRelay&) = delete;
    SoakRelay& operator=(const SoakRelay&) = delete;

    // "" on success, else what went wrong.
    std::string Open();
    const std::string& devicePath() const { return devicePath_; }

    void Start();
    void Stop();
    // True once the cut has happened.
    bool cutDone() const { return cutDone_.load(); }

  private:
    void Run();
    void FromReceiver(const std::uint8_t* bytes, std::size_t count);
    void CloseHostSide();

    std::string receiverDevice_;
    LineCut cut_;
    std::uint32_t cutAfterMs_;
    std::uint32_t seed_;
    int master_ = -1;
    int spareSlave_ = -1;  // keeps the master from seeing hang-ups between the system's opens
    int receiver_ = -1;
    std::string devicePath_;
    std::deque<std::uint8_t> toHost_;
    std::deque<std::uint8_t> toReceiver_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cutDone_{false};
    std::uint64_t startMs_ = 0;
};

}  // namespace stb::soak
