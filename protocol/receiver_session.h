// One conversation with one receiver: its serial port, the packet link's counters, the boot-loader
// generation the handshake found, the diagnostic log, what the line carried and the stop. The
// handshake, both command sets and the facade work on the session they are given; a job creates
// its own, so two jobs in one process share nothing and a stop reaches one job only.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "common/diagnostic_log.h"
#include "common/protocol_generation.h"
#include "link/packet_link.h"
#include "link/serial_port.h"

namespace stb {

// What a session's line carried: the bytes since its port was last opened, and the commands and
// blocks of the whole session that had to go again.
struct LineCounts {
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReceived = 0;
    std::uint64_t misses = 0;
};

class ReceiverSession {
  public:
    ReceiverSession() = default;
    explicit ReceiverSession(LogSink sink) : log_(std::move(sink)) {}
    ReceiverSession(const ReceiverSession&) = delete;
    ReceiverSession& operator=(const ReceiverSession&) = delete;

    SerialPort& port() { return port_; }
    const SerialPort& port() const { return port_; }
    PacketLink& link() { return link_; }
    const DiagnosticLog& log() const { return log_; }
    // Before the session's job starts.
    void SetLogSink(LogSink sink) { log_.SetSink(std::move(sink)); }

    // The generation in force; None until a handshake has succeeded.
    ProtocolGeneration protocol() const { return protocol_.load(); }
    void SetProtocol(ProtocolGeneration value) { protocol_.store(value); }

    // From any thread: every read and write of the session's port fails at once from now on,
    // until the port is opened again, so the job sends nothing more and ends through its
    // failure path. Other sessions are untouched.
    void Stop() { port_.Abort(); }
    // True once the session's serial device has gone away under the open port.
    bool DeviceLost() const { return port_.DeviceLost(); }

    // A command sent again as a retry, or a block of a download or dump that went again (or
    // was asked for again) after a miss. Counted by the command sets, on the session's thread.
    void CountMiss() { ++misses_; }
    LineCounts counts() const { return {port_.bytesWritten(), port_.bytesRead(), misses_}; }

  private:
    DiagnosticLog log_;
    SerialPort port_;
    PacketLink link_{port_, log_};
    std::atomic<ProtocolGeneration> protocol_{ProtocolGeneration::None};
    std::uint64_t misses_ = 0;
};

}  // namespace stb
