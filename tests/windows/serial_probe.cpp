// A Windows program that puts the serial port through one named case on a COM port and prints
// what it saw, one "name=value" line each, for wine_serial_test.cpp, which plays the far end on
// the pseudo-terminal behind the port. Usage: serial_probe CASE PORT
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "common/clock.h"
#include "link/serial_port.h"

namespace {

using stb::SerialPort;

void Print(const char* name, const std::string& value) {
    std::printf("%s=%s\n", name, value.c_str());
    std::fflush(stdout);
}

void Print(const char* name, long long value) {
    Print(name, std::to_string(value));
}

bool OpenJobLine(SerialPort& port, const std::string& name) {
    const bool opened =
        port.OpenDevice(name, stb::JOB_BAUD_RATE, stb::JOB_PARITY, stb::JOB_STOP_BITS);
    Print("open", opened ? "ok" : port.LastOpenError());
    return opened;
}

std::string Text(const std::uint8_t* bytes, int count) {
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
}

// Waits for the far end's bytes to be queued, for up to waitMs.
int QueuedWithin(SerialPort& port, int wanted, std::uint32_t waitMs) {
    const std::uint32_t start = stb::TickCount();
    while (port.BytesWaiting() < wanted && stb::TicksSince(start) < waitMs) {
        stb::SleepMs(1);
    }
    return port.BytesWaiting();
}

// Writes "ping", reads the far end's "pong", waits for and counts the three bytes that follow and
// purges them;
// the port's counts hold the four bytes each way that crossed the line.
int Exchange(SerialPort& port) {
    const std::uint8_t ping[] = {'p', 'i', 'n', 'g'};
    Print("written", port.Write(ping, 4));
    std::uint8_t reply[4] = {};
    Print("read", port.ReadExact(reply, 4, 3000) ? Text(reply, 4) : "<none>");
    // The wait takes the first byte in; it still counts as queued, and the purge drops it.
    Print("input", port.WaitForInput(3000) ? "yes" : "no");
    Print("queued", QueuedWithin(port, 3, 3000));
    Print("purged", port.PurgeInput() ? "ok" : "failed");
    Print("queued-after-purge", port.BytesWaiting());
    Print("bytes-written", static_cast<long long>(port.bytesWritten()));
    Print("bytes-read", static_cast<long long>(port.bytesRead()));
    return 0;
}

// The far end sends "abc": a read of eight runs out of time without taking them.
int Timeout(SerialPort& port) {
    Print("input", port.WaitForInput(3000) ? "yes" : "no");
    QueuedWithin(port, 3, 1000);
    std::uint8_t bytes[16] = {};
    const std::uint32_t start = stb::TickCount();
    const bool exact = port.ReadExact(bytes, 8, 300);
    const std::uint32_t elapsed = stb::TicksSince(start);
    Print("exact", exact ? "yes" : "no");
    Print("waited-enough", elapsed >= 300 ? "yes" : "no");
    const int read = port.Read(bytes, 16);
    Print("read", Text(bytes, read));
    return 0;
}

// Another thread stops the port while a long read waits; everything fails at once after that.
int Abort(SerialPort& port) {
    std::thread stopper([&port] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        port.Abort();
    });
    std::uint8_t byte = 0;
    const std::uint32_t start = stb::TickCount();
    const bool exact = port.ReadExact(&byte, 1, 10000);
    const std::uint32_t elapsed = stb::TicksSince(start);
    stopper.join();
    Print("exact", exact ? "yes" : "no");
    Print("stopped-within-1s", elapsed < 1000 ? "yes" : "no");
    Print("line-down", port.LineDown() ? "yes" : "no");
    Print("written-after-abort", port.Write(&byte, 1));
    return 0;
}

// The far end reads nothing: once the terminal's buffer is full a write gives up after its byte
// count plus 100 ms, and the next write starts afresh on the same record. The port counts what
// the writes said went out.
int Stalled(SerialPort& port) {
    constexpr int CHUNK = 4096;
    constexpr int MAX_CHUNKS = 256;
    std::string chunk(CHUNK, 's');
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
    long long total = 0;
    for (int k = 0; k < MAX_CHUNKS; ++k) {
        const std::uint32_t start = stb::TickCount();
        const int written = port.Write(bytes, CHUNK);
        const std::uint32_t elapsed = stb::TicksSince(start);
        total += written;
        if (written != CHUNK) {
            Print("short-write", written);
            Print("gave-up-in-time", elapsed <= CHUNK + stb::WRITE_SLACK_MS + 500 ? "yes" : "no");
            const std::uint32_t again = stb::TickCount();
            const int next = port.Write(bytes, 1);
            total += next;
            Print("next-write", next);
            Print("next-gave-up-in-time",
                  stb::TicksSince(again) <= 1 + stb::WRITE_SLACK_MS + 500 ? "yes" : "no");
            Print("counted-as-written",
                  static_cast<long long>(port.bytesWritten()) == total ? "yes" : "no");
            return 0;
        }
    }
    Print("short-write", "never");
    return 0;
}

// Reads three bytes within 200 ms; the test stops this process while it waits, sends the bytes
// and lets it go on after the time-out.
int Late(SerialPort& port) {
    Print("waiting", "yes");
    std::uint8_t bytes[3] = {};
    const bool exact = port.ReadExact(bytes, 3, 200);
    Print("read", exact ? Text(bytes, 3) : "<none>");
    return 0;
}

// Opens the port three times, each time writing "r" and reading the far end's "k" before it
// closes: every job after the first opens a line an earlier one left set up.
int Reopen(SerialPort& port, const std::string& name) {
    for (int round = 1; round <= 3; ++round) {
        if (round > 1 && !OpenJobLine(port, name)) {
            return 0;
        }
        const std::uint8_t request = 'r';
        std::uint8_t reply = 0;
        const bool answered = port.Write(&request, 1) == 1 && port.ReadExact(&reply, 1, 3000);
        Print(("round-" + std::to_string(round)).c_str(),
              answered && reply == 'k' ? "ok" : "no answer");
        port.Close();
    }
    return 0;
}

// Waits 10 s for input on a line nothing is sent on, for bench/wine_cpu_bench: what a wait
// alone costs.
int Quiet(SerialPort& port) {
    const std::uint32_t start = stb::TickCount();
    Print("input", port.WaitForInput(10000) ? "yes" : "no");
    Print("waited-ms", static_cast<long long>(stb::TicksSince(start)));
    return 0;
}

// A port that was never opened: nothing reaches a handle, and a timed read waits out its time.
int Closed() {
    SerialPort port;
    std::uint8_t bytes[4] = {};
    Print("written", port.Write(bytes, 4));
    Print("read", port.Read(bytes, 4));
    Print("queued", port.BytesWaiting());
    const std::uint32_t start = stb::TickCount();
    Print("exact", port.ReadExact(bytes, 4, 200) ? "yes" : "no");
    Print("waited-enough", stb::TicksSince(start) >= 200 ? "yes" : "no");
    Print("purged", port.Purge() ? "yes" : "no");
    Print("closed", port.Close() ? "yes" : "no");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: serial_probe "
                     "open|reopen|exchange|timeout|abort|stalled|late|quiet|missing|closed PORT\n");
        return 2;
    }
    const std::string test = argv[1];
    const std::string name = argv[2];
    if (test == "closed") {
        return Closed();
    }
    SerialPort port;
    if (!OpenJobLine(port, name)) {
        return test == "missing" ? 0 : 1;
    }
    if (test == "open") {
        return 0;
    }
    if (test == "quiet") {
        return Quiet(port);
    }
    if (test == "reopen") {
        return Reopen(port, name);
    }
    if (test == "exchange") {
        return Exchange(port);
    }
    if (test == "timeout") {
        return Timeout(port);
    }
    if (test == "abort") {
        return Abort(port);
    }
    if (test == "stalled") {
        return Stalled(port);
    }
    if (test == "late") {
        return Late(port);
    }
    return 1;
}
