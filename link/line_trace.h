// A trace of what a program's serial ports did, for the technician whose port misbehaves to send
// us: each port's identity, every line-settings and time-out call with what the system answered,
// and every byte in and out, each line with its time. One file serves the whole program, so the
// lines of several ports (a station's bays) carry the port's name. The file is bounded: the line
// that would take it past its bound is replaced by one saying that the trace ends there, and
// nothing more is written; the jobs go on untraced.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace stb {

// The bound of a trace file, in bytes: a whole upgrade and a dump of a large flash, bytes as hex.
inline constexpr std::uint64_t LINE_TRACE_BOUND_BYTES = 64ull * 1024 * 1024;

class LineTrace {
  public:
    enum class Direction { In, Out };

    // Creates (or empties) the file at path, a UTF-8 name, and writes its first line; null with
    // why when the file cannot be written.
    static std::shared_ptr<LineTrace> Create(const std::string& path, std::string& why,
                                             std::uint64_t boundBytes = LINE_TRACE_BOUND_BYTES);

    LineTrace(const LineTrace&) = delete;
    LineTrace& operator=(const LineTrace&) = delete;

    // From any thread. A line about port: a call and its answer, an identity.
    void Note(const std::string& port, const std::string& text);
    // count bytes that went out to, or came in from, port: hex, 32 to a line.
    void Bytes(const std::string& port, Direction direction, const std::uint8_t* bytes, int count);

    // True once the bound has been reached and nothing more is written.
    bool Ended() const;

  private:
    LineTrace(std::ofstream file, std::uint64_t boundBytes);
    // Writes text (whole lines) unless it would pass the bound, in which case the last line is
    // written instead. Under mutex_.
    void Put(const std::string& text);
    std::string Stamp() const;

    mutable std::mutex mutex_;
    std::ofstream file_;
    const std::uint64_t boundBytes_;
    std::uint64_t written_ = 0;
    bool ended_ = false;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The trace every serial port of this program writes to from its construction on; null (no
// trace) unless the program was asked for one. Set once, before the first port is made.
void SetProgramLineTrace(std::shared_ptr<LineTrace> trace);
std::shared_ptr<LineTrace> ProgramLineTrace();

// The name of a system error code as the platform's headers spell it ("EINVAL",
// "ERROR_INVALID_PARAMETER") with its number; the number alone for one without a known name.
std::string SystemErrorName(unsigned long code);

}  // namespace stb
