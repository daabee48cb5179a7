// line_bench: runs one host command against a fresh stbsim and sets the elapsed time beside the
// line's limit. The limit is what the simulator's trace shows went over the wire (11 bits a
// byte, both directions one after the other, as the protocols are stop-and-wait), plus the fixed
// pauses the protocols prescribe, plus the simulator's own burn time. Prints one markdown row.
//
//   line_bench --stbsim build/sim/stbsim --protocol packet --pace 115200 --label dump
//              --work /tmp/bench -- build/cli/stbflash dump --port {port} /tmp/bench/out.bin
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "job/job_runner.h"
#include "job/upgrade_stages.h"
#include "protocol/echo_commands.h"
#include "protocol/handshake.h"

namespace {

using stb::bench::Child;
using stb::bench::FirstLine;
using stb::bench::Fixed;
using stb::bench::Seconds;
using stb::bench::Spawn;

constexpr int BITS_PER_BYTE = 11;            // start, 8 data, even parity, stop
constexpr std::uint32_t BLOCK_BYTES = 1024;  // download and dump blocks of both generations
constexpr std::uint32_t MIB = 1024 * 1024;
constexpr double MS_PER_S = 1000.0;
constexpr char PORT_PLACEHOLDER[] = "{port}";

// The upgrade job pauses before and after every chunk transfer of a plan and after every plan
// step; the burn page (and the command line) waits before "reboot".
constexpr double CHUNK_TRANSFER_PAUSES_MS = 3 * stb::CHUNK_PAUSE_MS;
constexpr double MOVE_STEP_PAUSE_MS = stb::CHUNK_PAUSE_MS;

struct Options {
    std::string stbsim;
    std::string protocol = "packet";
    std::uint32_t paceBaud = 0;
    std::uint32_t flashMib = 2;
    std::string work = "/tmp";
    std::string label;
    bool planPauses = false;
    std::vector<std::string> host;
};

struct TraceFigures {
    std::uint64_t hostToReceiver = 0;  // RX lines
    std::uint64_t receiverToHost = 0;  // TX lines
    std::vector<std::string> commands;
    double burnMs = 0;
    // The simulator's own time between the last byte of what it read landing and its answer:
    // part of the elapsed time that is not the system's.
    double receiverReactionMs = 0;
    std::uint64_t blocks = 0;  // download and dump blocks the receiver took or sent
};

std::uint64_t HexByteCount(const std::string& rest) {
    return rest.empty() ? 0 : (rest.size() + 1) / 3;
}

std::uint64_t NumberAfter(const std::string& text, const std::string& prefix) {
    return std::strtoull(text.c_str() + prefix.size(), nullptr, 10);
}

// byteMs is how long a byte takes on the paced line, 0 when unpaced.
bool ReadTrace(const std::string& path, std::uint32_t flashBytes, double byteMs,
               TraceFigures& figures) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    const std::string transferNote = "transfer of ";
    const std::string burnNote = "burn of ";
    std::string line;
    double burnStart = -1;
    double rxLandsAt = 0;  // when the last byte read so far reached the simulated receiver
    bool lastWasRx = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double ms = 0;
        std::string kind;
        fields >> ms >> kind;
        std::string rest;
        std::getline(fields, rest);
        if (!rest.empty() && rest[0] == ' ') {
            rest.erase(0, 1);
        }
        if (kind == "RX") {
            const std::uint64_t count = HexByteCount(rest);
            figures.hostToReceiver += count;
            lastWasRx = true;
            // The simulator delivers what it read one byte time after the byte before.
            rxLandsAt = std::max(ms, rxLandsAt) + static_cast<double>(count) * byteMs;
        } else if (kind == "TX") {
            figures.receiverToHost += HexByteCount(rest);
            if (lastWasRx) {
                figures.receiverReactionMs += std::max(0.0, ms - rxLandsAt);
            }
            lastWasRx = false;
        } else if (kind == "CMD") {
            figures.commands.push_back(rest);
            if (rest.rfind("dump ", 0) == 0) {
                figures.blocks += flashBytes / BLOCK_BYTES;
            }
        } else if (kind == "NOTE") {
            if (rest.rfind(transferNote, 0) == 0) {
                figures.blocks += (NumberAfter(rest, transferNote) + BLOCK_BYTES - 1) / BLOCK_BYTES;
            } else if (rest.rfind(burnNote, 0) == 0) {
                burnStart = ms;
            } else if (rest == "burn done" && burnStart >= 0) {
                figures.burnMs += ms - burnStart;
                burnStart = -1;
            }
        }
    }
    return true;
}

std::string Verb(const std::string& command) {
    return command.substr(0, command.find(' '));
}

// The pauses that the protocols and the jobs prescribe for these commands.
double FixedPausesMs(const TraceFigures& figures, bool echo, bool planPauses) {
    double ms = 0;
    bool burnSeen = false;
    for (const std::string& command : figures.commands) {
        const std::string verb = Verb(command);
        if (verb == "comtest") {
            ms += stb::HANDSHAKE_PAUSE_MS;
            continue;
        }
        if (echo && verb != "reboot") {
            ms += stb::ECHO_COMMAND_PAUSE_MS;
        }
        if (planPauses && (verb == "transfer" || verb == "transferraw")) {
            ms += CHUNK_TRANSFER_PAUSES_MS;
        }
        if (planPauses && verb == "move") {
            ms += MOVE_STEP_PAUSE_MS;
        }
        if (verb == "reboot") {
            ms += stb::REBOOT_PAUSE_MS;
        }
        if (verb == "burn" && !burnSeen) {
            ms += stb::BURN_START_PAUSE_MS;
            burnSeen = true;
        }
    }
    return ms;
}

// The label as a file name: letters and digits kept, everything else a dash.
std::string FileStem(const std::string& label) {
    std::string stem = label;
    for (char& c : stem) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '-';
        }
    }
    return stem;
}

int Run(const Options& options) {
    const std::string stem = options.work + "/" + options.protocol + "-" +
                             (options.paceBaud > 0 ? "paced" : "unpaced") + "-" +
                             FileStem(options.label);
    const std::string tracePath = stem + ".trace";
    const std::string logPath = stem + ".log";
    std::remove(tracePath.c_str());
    std::remove(logPath.c_str());
    std::vector<std::string> simArgs = {options.stbsim,
                                        "--protocol",
                                        options.protocol,
                                        "--flash-mib",
                                        std::to_string(options.flashMib),
                                        "--no-link",
                                        "--trace",
                                        tracePath};
    if (options.paceBaud > 0) {
        simArgs.insert(simArgs.end(), {"--pace", std::to_string(options.paceBaud)});
    }
    Child sim;
    if (!Spawn(simArgs, logPath, true, sim)) {
        std::cerr << "line_bench: cannot start " << options.stbsim << "\n";
        return 1;
    }
    const std::string device = FirstLine(sim.stdoutFd);
    if (device.empty()) {
        std::cerr << "line_bench: the simulator gave no device\n";
        kill(sim.pid, SIGTERM);
        waitpid(sim.pid, nullptr, 0);
        return 1;
    }
    std::vector<std::string> hostArgs = options.host;
    for (std::string& arg : hostArgs) {
        if (const auto at = arg.find(PORT_PLACEHOLDER); at != std::string::npos) {
            arg.replace(at, sizeof PORT_PLACEHOLDER - 1, device);
        }
    }
    const auto started = std::chrono::steady_clock::now();
    Child host;
    int status = 0;
    rusage usage{};
    const bool ran =
        Spawn(hostArgs, logPath, false, host) && wait4(host.pid, &status, 0, &usage) > 0;
    const double elapsedS =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    kill(sim.pid, SIGTERM);
    waitpid(sim.pid, nullptr, 0);
    close(sim.stdoutFd);
    if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "line_bench: " << options.label << ": the host command failed; see " << logPath
                  << "\n";
        return 1;
    }

    TraceFigures figures;
    const bool paced = options.paceBaud > 0;
    const double byteMs = paced ? BITS_PER_BYTE * MS_PER_S / options.paceBaud : 0.0;
    if (!ReadTrace(tracePath, options.flashMib * MIB, byteMs, figures)) {
        std::cerr << "line_bench: cannot read " << tracePath << "\n";
        return 1;
    }
    const std::uint64_t wireBytes = figures.hostToReceiver + figures.receiverToHost;
    const double wireS =
        paced ? static_cast<double>(wireBytes) * BITS_PER_BYTE / options.paceBaud : 0.0;
    const double pausesS =
        FixedPausesMs(figures, options.protocol == "echo", options.planPauses) / MS_PER_S;
    const double burnS = figures.burnMs / MS_PER_S;
    const double limitS = wireS + pausesS + burnS;
    const double cpuS = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    const double mibMoved = static_cast<double>(wireBytes) / MIB;
    const double excessMsPerBlock =
        figures.blocks > 0 ? (elapsedS - limitS) * MS_PER_S / static_cast<double>(figures.blocks)
                           : 0.0;
    const std::string line = paced ? std::to_string(options.paceBaud) : "unpaced";
    std::cout << "| " << options.label << " | " << options.protocol << " | " << line << " | "
              << figures.hostToReceiver << " | " << figures.receiverToHost << " | "
              << figures.blocks << " | " << Fixed(wireS, 2) << " | " << Fixed(pausesS, 2) << " | "
              << Fixed(burnS, 2) << " | " << Fixed(limitS, 2) << " | " << Fixed(elapsedS, 2)
              << " | " << (paced ? Fixed(elapsedS / limitS, 4) : std::string("—")) << " | "
              << Fixed(cpuS, 3) << " | " << Fixed(100.0 * cpuS / elapsedS, 2) << " | "
              << Fixed(mibMoved > 0 ? cpuS * MS_PER_S / mibMoved : 0.0, 1) << " | "
              << Fixed(excessMsPerBlock, 3) << " | "
              << Fixed(figures.receiverReactionMs / MS_PER_S, 2) << " |" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"Runs a host command against a fresh stbsim and compares it with the line."};
    app.add_option("--stbsim", options.stbsim, "The simulator program")->required();
    app.add_option("--protocol", options.protocol, "Generation the simulator speaks")
        ->check(CLI::IsMember({"packet", "echo"}));
    app.add_option("--pace", options.paceBaud, "Baud of the simulated line; 0: unpaced");
    app.add_option("--flash-mib", options.flashMib, "Flash size of the simulator")
        ->check(CLI::IsMember({2u, 4u}));
    app.add_option("--work", options.work, "Folder for the trace and the log");
    app.add_option("--label", options.label, "Name of the run in the table")->required();
    app.add_flag("--plan-pauses", options.planPauses,
                 "The host carries out an upgrade plan: count its pauses per step");
    app.add_option("host", options.host, "The host command; {port} becomes the device")->required();
    CLI11_PARSE(app, argc, argv);
    return Run(options);
}
