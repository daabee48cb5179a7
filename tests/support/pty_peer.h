// A far end for tests: a real pseudo-terminal pair whose slave side the system opens as its
// serial device, and a scripted peer on the master side that reads what the system wrote,
// checks it, answers, pauses, and records every byte. Nothing of the system is mocked.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bytes.h"

namespace stb::test {

// openpty() in raw mode. The pair keeps a spare slave descriptor open so that the master never
// sees a hang-up between the system's close and its next open.
class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master() const { return master_; }
    // A descriptor of the slave side that the test may inspect (tcgetattr) without opening it.
    int spareSlave() const { return spareSlave_; }
    const std::string& slavePath() const { return slavePath_; }

  private:
    int master_ = -1;
    int spareSlave_ = -1;
    std::string slavePath_;
};

// The peer's view of the line while a step runs.
class PeerIo {
  public:
    explicit PeerIo(int fd) : fd_(fd) {}

    // Reads exactly n bytes within timeoutMs; false (keeping what came) on time-out.
    bool Read(Bytes& out, std::size_t n, std::uint32_t timeoutMs);
    // Reads whatever arrives until the line has been quiet for quietMs.
    Bytes ReadUntilQuiet(std::uint32_t quietMs);
    void Write(const Bytes& bytes);
    // Everything read so far, in order.
    const Bytes& received() const { return received_; }

  private:
    int fd_;
    Bytes received_;
};

// Runs a list of steps on its own thread. Expect() mismatches are recorded, not thrown, and
// reported by Finish().
class ScriptedPeer {
  public:
    using Step = std::function<bool(PeerIo&, std::string& failure)>;

    explicit ScriptedPeer(int masterFd);
    ~ScriptedPeer();

    ScriptedPeer& Expect(const Bytes& bytes, std::uint32_t timeoutMs = 3000);
    ScriptedPeer& Expect(const std::string& text, std::uint32_t timeoutMs = 3000);
    ScriptedPeer& Skip(std::size_t n, std::uint32_t timeoutMs = 3000);  // read n bytes, any value
    ScriptedPeer& Send(const Bytes& bytes);
    ScriptedPeer& Send(const std::string& text);
    ScriptedPeer& Pause(std::uint32_t ms);
    ScriptedPeer& Echo(std::size_t n, std::uint32_t timeoutMs = 3000);  // read n, echo each byte
    ScriptedPeer& Do(Step step);

    void Start();
    // Waits for the script to end, then keeps recording for lingerMs; true when every step held.
    bool Finish(std::uint32_t timeoutMs = 10000, std::uint32_t lingerMs = 50);
    const std::string& failure() const { return failure_; }
    // Every byte the system wrote, including those read after the script ended.
    Bytes Received() const;

  private:
    int fd_;
    std::vector<Step> steps_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<bool> scriptEnded_{false};
    std::string failure_;
    Bytes received_;
    mutable std::mutex mutex_;
};

// A step that reads a command one character at a time, checks each against text and echoes it,
// as a receiver of the echo generation does.
ScriptedPeer::Step EchoCommand(const std::string& text, std::uint32_t timeoutMs = 3000);

}  // namespace stb::test
