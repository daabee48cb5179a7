// wine_cpu_bench: where a Windows program's processor time goes under Wine. Runs one job
// against a fresh paced stbsim through a COM port of a Wine prefix (made by
// tests/windows/wine_prefix.sh) and prints one markdown row: the job's elapsed time, the
// processor time of the program and of the prefix's wineserver, and the program's context
// switches. The job is an upgrade by stbflash.exe, the same upgrade by the Linux stbflash on
// the simulator's terminal itself (--native), or serial_probe.exe waiting 10 s on a line
// nothing is sent on (--quiet).
//
//   wine_cpu_bench --stbsim build/sim/stbsim --prefix /tmp/prefix --port 19
//                  --program build-windows/cli/stbflash.exe --image image.abs --label upgrade
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
using stb::bench::Seconds;
using stb::bench::Spawn;

struct Options {
    std::string stbsim;
    std::string prefix;
    int port = 19;
    std::string program;
    std::string image;
    bool native = false;
    bool quiet = false;
    std::uint32_t paceBaud = 115200;
    std::string work = "/tmp";
    std::string label;
};

// The processor time of the prefix's wineserver so far, in s; the server is the one whose
// environment names the prefix.
double WineserverSeconds(const std::string& prefix) {
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("wineserver", 0) != 0) {
            continue;
        }
        std::ifstream environment(entry.path() / "environ");
        std::string variable;
        bool ours = false;
        while (std::getline(environment, variable, '\0')) {
            ours = ours || variable == "WINEPREFIX=" + prefix;
        }
        if (!ours) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int k = 3; k <= 15 && fields >> field; ++k) {
            if (k == 14 || k == 15) {
                ticks += std::atof(field.c_str());
            }
        }
        return ticks / ticksPerSecond;
    }
    return 0;
}

int Run(const Options& options) {
    const std::string logPath = options.work + "/wine-cpu-" + options.label + ".log";
    std::remove(logPath.c_str());
    Child sim;
    if (!Spawn({options.stbsim, "--protocol", "packet", "--no-link", "--pace",
                std::to_string(options.paceBaud)},
               logPath, true, sim)) {
        std::cerr << "wine_cpu_bench: cannot start " << options.stbsim << "\n";
        return 1;
    }
    const std::string device = FirstLine(sim.stdoutFd);
    const std::string link = options.prefix + "/ports/com" + std::to_string(options.port);
    std::error_code error;
    if (!options.native) {
        std::filesystem::remove(link, error);
        std::filesystem::create_symlink(device, link, error);
    }
    const std::string com = "COM" + std::to_string(options.port);
    std::vector<std::string> args;
    if (options.native) {
        args = {options.program, "upgrade", "--port", device, "--type", "allcode", options.image};
    } else if (options.quiet) {
        args = {"wine", options.program, "quiet", com};
    } else {
        args = {"wine", options.program, "upgrade", "--port",
                com,    "--type",        "allcode", "Z:" + options.image};
    }
    setenv("WINEPREFIX", options.prefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    const double serverBefore = WineserverSeconds(options.prefix);
    const auto start = std::chrono::steady_clock::now();
    Child job;
    int status = 0;
    rusage usage{};
    const bool ran = !device.empty() && !error && Spawn(args, logPath, false, job) &&
                     wait4(job.pid, &status, 0, &usage) > 0;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double server = WineserverSeconds(options.prefix) - serverBefore;
    if (!options.native) {
        std::filesystem::remove(link, error);
    }
    kill(sim.pid, SIGTERM);
    waitpid(sim.pid, nullptr, 0);
    close(sim.stdoutFd);
    if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "wine_cpu_bench: " << options.label << ": the job failed; see " << logPath
                  << "\n";
        return 1;
    }
    const double cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    std::cout << "| " << options.label << " | " << Fixed(elapsed, 1) << " | " << Fixed(cpu, 2)
              << " | " << (options.native ? "—" : Fixed(server, 2)) << " | "
              << Fixed(100.0 * (cpu + (options.native ? 0 : server)) / elapsed, 1) << " | "
              << usage.ru_nvcsw << " | " << usage.ru_nivcsw << " |" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"A Windows program's processor time under Wine against a paced receiver."};
    app.add_option("--stbsim", options.stbsim, "The simulator program")->required();
    app.add_option("--prefix", options.prefix, "The Wine prefix (tests/windows/wine_prefix.sh)");
    app.add_option("--port", options.port, "COM port number of the prefix to use");
    app.add_option("--program", options.program, "stbflash.exe, serial_probe.exe or stbflash")
        ->required();
    app.add_option("--image", options.image, "The image an upgrade writes (allcode)");
    app.add_flag("--native", options.native, "Run the Linux stbflash on the terminal itself");
    app.add_flag("--quiet", options.quiet, "serial_probe.exe waits 10 s on a quiet line");
    app.add_option("--pace", options.paceBaud, "Baud of the simulated line")
        ->check(CLI::Range(1200u, 4000000u));
    app.add_option("--work", options.work, "Folder for the log");
    app.add_option("--label", options.label, "Name of the run in the table")->required();
    CLI11_PARSE(app, argc, argv);
    return Run(options);
}
