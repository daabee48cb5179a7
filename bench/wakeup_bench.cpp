// wakeup_bench: what a host's wait for each reply costs. Runs bench/link_driver (the command
// layer alone) against a fresh paced stbsim for one bulk transfer, optionally beside busy
// processes of its own on every core, and prints one markdown row: the host's voluntary context
// switches per block, and the host's turn per block (from a reply's last byte landing to the
// host's next request reaching the receiver; for a dump, after the full blocks) as median, 99th
// percentile and worst.
//
//   wakeup_bench --stbsim build/sim/stbsim --link-driver build/bench/link_driver
//                --protocol packet --transfer download --file image.abs --busy 15 --label loaded
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace {

using stb::bench::Child;
using stb::bench::FirstLine;
using stb::bench::Fixed;
using stb::bench::Spawn;

constexpr int BITS_PER_BYTE = 11;            // start, 8 data, even parity, stop
constexpr std::uint64_t BLOCK_BYTES = 1024;  // a download or dump block of both generations
constexpr double MS_PER_S = 1000.0;
// A dump reads the simulator's whole flash (2 MiB by default): blocks full and blank alike.
constexpr std::uint64_t DUMPED_BLOCKS = 2 * 1024 * 1024 / BLOCK_BYTES;

struct Options {
    std::string stbsim;
    std::string linkDriver;
    std::string protocol = "packet";
    std::string transfer = "download";
    std::string file;
    std::uint32_t paceBaud = 115200;
    int busy = 0;
    std::string work = "/tmp";
    std::string label;
};

std::uint64_t HexByteCount(const std::string& rest) {
    return rest.empty() ? 0 : (rest.size() + 1) / 3;
}

// The host's turns after the replies that carried or acknowledged a block, in ms.
std::vector<double> BlockTurns(const std::string& tracePath, double byteMs) {
    std::ifstream trace(tracePath);
    std::vector<double> turns;
    double landsAt = 0;         // the last byte of the receiver's reply, on the host's side
    std::uint64_t rxBurst = 0;  // bytes of the host's last request
    std::uint64_t txBurst = 0;  // bytes of the receiver's last reply
    bool replied = false;
    for (std::string text; std::getline(trace, text);) {
        std::istringstream fields(text);
        double ms = 0;
        std::string kind;
        std::string rest;
        fields >> ms >> kind;
        std::getline(fields, rest);
        if (kind == "TX") {
            if (!replied) {
                txBurst = 0;
            }
            const std::uint64_t count = HexByteCount(rest.empty() ? rest : rest.substr(1));
            landsAt = std::max(landsAt, ms) + static_cast<double>(count) * byteMs;
            txBurst += count;
            replied = true;
        } else if (kind == "RX") {
            if (replied && (rxBurst >= BLOCK_BYTES || txBurst >= BLOCK_BYTES)) {
                turns.push_back(std::max(0.0, ms - landsAt));
            }
            if (replied) {
                rxBurst = 0;
            }
            rxBurst += HexByteCount(rest.empty() ? rest : rest.substr(1));
            replied = false;
        }
    }
    return turns;
}

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Busy processes, one per core asked for, until killed.
std::vector<pid_t> StartBusy(int count) {
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            volatile std::uint64_t spin = 0;
            for (;;) {
                spin = spin + 1;
            }
        }
        if (pid > 0) {
            pids.push_back(pid);
        }
    }
    return pids;
}

void Stop(const std::vector<pid_t>& pids) {
    for (const pid_t pid : pids) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

int Run(const Options& options) {
    const std::string stem = options.work + "/wakeup-" + options.label;
    const std::string tracePath = stem + ".trace";
    const std::string logPath = stem + ".log";
    std::remove(tracePath.c_str());
    std::remove(logPath.c_str());
    Child sim;
    if (!Spawn({options.stbsim, "--protocol", options.protocol, "--no-link", "--trace", tracePath,
                "--pace", std::to_string(options.paceBaud)},
               logPath, true, sim)) {
        std::cerr << "wakeup_bench: cannot start " << options.stbsim << "\n";
        return 1;
    }
    const std::string device = FirstLine(sim.stdoutFd);
    const std::vector<pid_t> busy = StartBusy(options.busy);
    Child host;
    int status = 0;
    rusage usage{};
    const bool ran =
        !device.empty() &&
        Spawn({options.linkDriver, "--port", device, "--" + options.transfer, options.file},
              logPath, false, host) &&
        wait4(host.pid, &status, 0, &usage) > 0;
    Stop(busy);
    kill(sim.pid, SIGTERM);
    waitpid(sim.pid, nullptr, 0);
    close(sim.stdoutFd);
    if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "wakeup_bench: " << options.label << ": the host failed; see " << logPath
                  << "\n";
        return 1;
    }
    const std::vector<double> turns =
        BlockTurns(tracePath, BITS_PER_BYTE * MS_PER_S / options.paceBaud);
    if (turns.empty()) {
        std::cerr << "wakeup_bench: no blocks in " << tracePath << "\n";
        return 1;
    }
    // A download's turns are one a block; a dump's only those after a full block.
    const std::uint64_t blockCount = options.transfer == "dump" ? DUMPED_BLOCKS : turns.size();
    const double blocks = static_cast<double>(blockCount);
    std::cout << "| " << options.label << " | " << options.protocol << " " << options.transfer
              << " | " << options.busy << " | " << blockCount << " | "
              << Fixed(static_cast<double>(usage.ru_nvcsw) / blocks, 1) << " | "
              << Fixed(Quantile(turns, 0.5), 3) << " | " << Fixed(Quantile(turns, 0.99), 2) << " | "
              << Fixed(Quantile(turns, 1.0), 1) << " |" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"The host's wake-ups and turn per block of a bulk transfer."};
    app.add_option("--stbsim", options.stbsim, "The simulator program")->required();
    app.add_option("--link-driver", options.linkDriver, "The link_driver program")->required();
    app.add_option("--protocol", options.protocol, "Generation the simulator speaks")
        ->check(CLI::IsMember({"packet", "echo"}));
    app.add_option("--transfer", options.transfer, "download (the file) or dump (into the file)")
        ->check(CLI::IsMember({"download", "dump"}));
    app.add_option("--file", options.file, "File to send, or to dump into")->required();
    app.add_option("--pace", options.paceBaud, "Baud of the simulated line")
        ->check(CLI::Range(1200u, 4000000u));
    app.add_option("--busy", options.busy, "Busy processes beside the transfer")
        ->check(CLI::Range(0, 256));
    app.add_option("--work", options.work, "Folder for the trace and the log");
    app.add_option("--label", options.label, "Name of the run in the table")->required();
    CLI11_PARSE(app, argc, argv);
    return Run(options);
}
