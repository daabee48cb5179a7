// station_bench: how a station of many bays compares with one upgrade alone. Starts one paced
// stbsim per bay, runs `stbflash station --once --json` over them (or, with --bays 0, one
// `stbflash upgrade` alone), and prints one markdown row: the station's time, its slowest good
// bay's time against the one alone, and the host's CPU per bay. With --faulted the last bay's
// receiver drops and corrupts replies, and the row shows what that did to the other bays.
//
//   station_bench --stbsim build/sim/stbsim --stbflash build/cli/stbflash --image IMAGE
//                 --work /tmp/bench --bays 8 --alone-s 171.0 [--faulted]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace {

using stb::bench::Child;
using stb::bench::Fixed;
using stb::bench::Seconds;

// Carries one timing run from start to finish. Run spawns the simulators, takes each one's device
// from its first output line, runs the host program against those devices, then stops the
// simulators and prints the row. For a station, ReadBayEnds afterwards picks the bays' results out
// of the log that received the host's output; for one upgrade alone, the elapsed time and exit
// status are enough. The start is noted on two clocks: the system clock to compare with event
// times in the log, the steady clock for the total.
constexpr double MS_PER_S = 1000.0;
constexpr double PERCENT = 100.0;
// With 171.0 s for one alone, the slowest good bay may take up to 176.13 s.
constexpr double TIME_GOAL = 1.03;        // slowest good bay / one alone
constexpr double CPU_GOAL_PERCENT = 1.0;  // host CPU per bay, % of a core
constexpr char FAULTS[] = "drop=0.03,corrupt=0.02,seed=7";

struct Options {
    std::string stbsim;
    std::string stbflash;
    std::string image;
    std::string work = "/tmp";
    std::uint32_t paceBaud = 115200;
    int bays = 8;
    bool faulted = false;
    // At 0 there is no time to compare with: the ratio stays 0 and the time goal counts as not
    // met.
    double aloneS = 0;
};

// Milliseconds since the epoch of a line's "time" ("2026-12-18T19:50:01.123Z").
double EpochMs(const std::string& time) {
    std::tm utc{};
    int millis = 0;
    // All seven fields must be read, or the result is 0. The fraction is read as a whole number of
    // milliseconds, so it needs its three digits: .123 gives 123.
    if (std::sscanf(time.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                    &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &millis) != 7) {
        return 0;
    }
    // std::tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    // timegm takes the fields as UTC; mktime would apply the host's time zone and shift the
    // result.
    return static_cast<double>(timegm(&utc)) * MS_PER_S + millis;
}

double NowEpochMs() {
    // Must be the system clock, because the value is subtracted from the wall-clock times that
    // EpochMs reads.
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct BayEnd {
    std::string bay;
    bool ok = false;
    double seconds = 0;  // from the station's start to the bay's result
    std::string text;
};

std::vector<BayEnd> ReadBayEnds(const std::string& path, double startedMs) {
    std::vector<BayEnd> ends;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // The log holds the host's stderr as well as its JSON events, so other lines are passed
        // over.
        if (line.empty() || line[0] != '{') {
            continue;
        }
        // The final false turns exceptions off: a broken line comes back as discarded and is
        // skipped instead of ending the run.
        const auto event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_discarded() || event.value("event", "") != "receiverResult") {
            continue;
        }
        // A start at 19:50:01.123 and a result at 19:52:52.623 give 171.5 s.
        ends.push_back({event.value("bay", ""), event.value("ok", false),
                        (EpochMs(event.value("time", "")) - startedMs) / MS_PER_S,
                        event.value("text", "")});
    }
    return ends;
}

int Run(const Options& options) {
    // One upgrade alone still needs a receiver to talk to.
    const int sims = options.bays > 0 ? options.bays : 1;
    const std::string stem = options.work + "/station-" + std::to_string(options.bays) +
                             (options.faulted ? "-faulted" : "");
    const std::string logPath = stem + ".log";
    // Spawn appends to the log, so results left from an earlier run would be counted again.
    std::remove(logPath.c_str());
    std::vector<Child> receivers;
    std::vector<std::string> devices;
    for (int k = 0; k < sims; ++k) {
        std::vector<std::string> args = {
            options.stbsim, "--protocol", "packet", "--pace", std::to_string(options.paceBaud),
            "--no-link",    "--once"};
        // The last simulator is the one whose bay name, "bay" plus the number of simulators, is
        // left out of the good bays below.
        if (options.faulted && k == sims - 1) {
            args.insert(args.end(), {"--faults", FAULTS});
        }
        Child sim;
        if (!stb::bench::Spawn(args, stem + "-sims.log", true, sim)) {
            std::cerr << "station_bench: cannot start " << options.stbsim << "\n";
            return 1;
        }
        receivers.push_back(sim);
        // Blocks until the simulator has printed its line or closed its output, so this wait is
        // over before the host's timing starts.
        devices.push_back(stb::bench::FirstLine(sim.stdoutFd));
    }
    std::vector<std::string> host = {options.stbflash};
    if (options.bays == 0) {
        host.insert(host.end(), {"upgrade", "--type", "allcode", "--port", devices[0]});
    } else {
        host.insert(host.end(), {"station", "--once", "--json", "--type", "allcode"});
        for (int k = 0; k < sims; ++k) {
            // Bays are numbered from 1, so k = 0 becomes bay1; the search for the faulted bay
            // relies on the same names.
            host.insert(host.end(), {"--port", "bay" + std::to_string(k + 1) + "=" + devices[k]});
        }
    }
    host.push_back(options.image);

    const double startedMs = NowEpochMs();
    const auto started = std::chrono::steady_clock::now();
    Child run;
    int status = 0;
    rusage usage{};
    // wait4 reports the CPU time of the host process, which keeps the simulators' own CPU use out
    // of the figure.
    const bool ran =
        stb::bench::Spawn(host, logPath, false, run) && wait4(run.pid, &status, 0, &usage) > 0;
    const double elapsedS =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (Child& sim : receivers) {
        // Stopped after the elapsed time is taken, so their shutdown is not counted; waitpid then
        // reaps each one.
        kill(sim.pid, SIGTERM);
        waitpid(sim.pid, nullptr, 0);
        close(sim.stdoutFd);
    }
    const double cpuS = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    // For example, 1.6 s of CPU over 8 bays and 200 s elapsed is 0.1 % of a core per bay.
    const double cpuPerBay = cpuS / sims / elapsedS * PERCENT;
    if (!ran) {
        std::cerr << "station_bench: cannot run " << options.stbflash << "\n";
        return 1;
    }
    if (options.bays == 0) {
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::cout << "| one upgrade alone | 1 | " << Fixed(elapsedS, 2) << " | "
                  << Fixed(elapsedS, 2) << " | — | — | " << Fixed(cpuS, 3) << " | "
                  << Fixed(cpuPerBay, 3) << " % | — | " << (ok ? "done" : "failed") << " |\n";
        return ok ? 0 : 1;
    }

    const std::vector<BayEnd> ends = ReadBayEnds(logPath, startedMs);
    double slowestGood = 0;
    int good = 0;
    std::string faultedResult = "—";
    for (const BayEnd& end : ends) {
        // The faulted bay gets a column of its own and affects neither the good count nor the
        // slowest time.
        if (options.faulted && end.bay == "bay" + std::to_string(sims)) {
            faultedResult =
                std::string(end.ok ? "done" : "failed") + " after " + Fixed(end.seconds, 1) + " s";
            continue;
        }
        if (end.ok) {
            ++good;
            // A failed bay lowers the count but leaves this time alone, as its end says nothing
            // about a full upgrade.
            slowestGood = std::max(slowestGood, end.seconds);
        }
    }
    // With 8 bays and faults on, 7 are expected to finish.
    const int expectedGood = options.faulted ? sims - 1 : sims;
    const double ratio = options.aloneS > 0 ? slowestGood / options.aloneS : 0;
    // The time goal is met only if every expected bay finished and the ratio is above 0 and within
    // TIME_GOAL.
    std::cout << "| " << (options.faulted ? "station, last bay faulted" : "station") << " | "
              << sims << " | " << Fixed(elapsedS, 2) << " | " << Fixed(slowestGood, 2) << " ("
              << good << " of " << expectedGood << " done) | " << Fixed(ratio, 4) << " | "
              << (good == expectedGood && ratio > 0 && ratio <= TIME_GOAL ? "met" : "**not met**")
              << " | " << Fixed(cpuS, 3) << " | " << Fixed(cpuPerBay, 3) << " % | "
              << (cpuPerBay <= CPU_GOAL_PERCENT ? "met" : "**not met**") << " | " << faultedResult
              << " |\n";
    // The exit status tells whether the expected bays finished; a missed time or CPU goal shows in
    // the row alone.
    return good == expectedGood ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"Times a station of simulated receivers against one upgrade alone"};
    app.add_option("--stbsim", options.stbsim, "The simulator")->required();
    app.add_option("--stbflash", options.stbflash, "The command line")->required();
    app.add_option("--image", options.image, "The image to write (allcode)")->required();
    app.add_option("--work", options.work, "Folder for logs");
    app.add_option("--pace", options.paceBaud, "Line speed of every receiver");
    app.add_option("--bays", options.bays, "Bays of the station; 0: one upgrade alone");
    app.add_option("--alone-s", options.aloneS, "Seconds of one upgrade alone, for the ratio");
    app.add_flag("--faulted", options.faulted, "The last bay's receiver has line faults");
    CLI11_PARSE(app, argc, argv);
    return Run(options);
}
