// stbflash_soak: upgrade and dump cycles of the system against simulated receivers of both
// generations under seeded line faults, each cycle in a child process with a watchdog, and the
// table of how they ended. Fails unless silent corruptions, altered failures, crashes and hangs
// are all 0.
//
//   stbflash_soak --short            # CI: every fault kind once per generation and job, ~2 min
//   stbflash_soak --minutes 25 -j 8  # the long run: the whole table, new seeds, until time is up
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/soak/soak_cycle.h"

namespace {

using namespace stb::soak;
using stb::JobKind;
using stb::sim::Generation;
using Clock = std::chrono::steady_clock;

// Longer than any cycle that ends by its own bounds: a receiver gone silent mid-download costs
// the stall bound (about two minutes), the burn's five waits and the handshake's retries.
constexpr int HANG_LIMIT_S = 600;
constexpr int WAIT_POLL_MS = 20;

struct Cell {
    FaultKind fault;
    double rate;
};

// A cycle moves about 2 MiB each way in some 2000 frames or blocks; every packet-protocol miss
// costs a whole reply time-out (1.5 s or 2 s), so rates are chosen for tens of faults a cycle at
// most. Delays cost their length and come rarely.
const std::vector<Cell> FULL_TABLE = {
    {FaultKind::None, 0},
    {FaultKind::DropReply, 0.002},
    {FaultKind::DropReply, 0.02},
    {FaultKind::CorruptReply, 0.002},
    {FaultKind::CorruptReply, 0.02},
    {FaultKind::DelayBelowTimeout, 0.002},
    {FaultKind::DelayAboveTimeout, 0.002},
    {FaultKind::DropByte, 0.000002},
    {FaultKind::DropByte, 0.00002},
    {FaultKind::CorruptByte, 0.000002},
    {FaultKind::CorruptByte, 0.00002},
    {FaultKind::HostByteLost, 0.000002},
    {FaultKind::HostByteLost, 0.00001},
    {FaultKind::CloseMidReply, 0},
    {FaultKind::GoSilent, 0},
};

// The CI run: each kind once at a rate of a few faults a cycle; no silent receiver, whose bound
// alone takes two minutes.
const std::vector<Cell> SHORT_TABLE = {
    {FaultKind::None, 0},
    {FaultKind::DropReply, 0.001},
    {FaultKind::CorruptReply, 0.001},
    {FaultKind::DelayBelowTimeout, 0.0005},
    {FaultKind::DelayAboveTimeout, 0.0005},
    {FaultKind::CorruptByte, 0.000001},
    {FaultKind::HostByteLost, 0.000001},
    {FaultKind::CloseMidReply, 0},
};

enum Column { SUCCESS, CLEAN, ALTERED, SILENT, CRASH, HANG, SETUP, COLUMN_COUNT };

struct Row {
    int cycles = 0;
    int counts[COLUMN_COUNT] = {};
    double seconds = 0;
};

using RowKey = std::tuple<int, int, double>;  // generation, fault kind, rate

struct Running {
    pid_t pid;
    CycleSpec spec;
    Clock::time_point started;
};

pid_t Launch(const CycleSpec& spec, bool verbose) {
    const pid_t pid = fork();
    if (pid == 0) {
        // A soak that is ended (a CTest time-out) takes its cycles with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!verbose) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        _exit(static_cast<int>(RunCycle(spec)));
    }
    return pid;
}

Column ColumnOf(int status) {
    if (WIFSIGNALED(status)) {
        return CRASH;
    }
    switch (static_cast<Outcome>(WEXITSTATUS(status))) {
        case Outcome::Success:
            return SUCCESS;
        case Outcome::CleanFailure:
            return CLEAN;
        case Outcome::FailedAltered:
            return ALTERED;
        case Outcome::SilentCorruption:
            return SILENT;
        case Outcome::SetupError:
            return SETUP;
    }
    return CRASH;  // an exit code no cycle gives: the process died its own way (a sanitizer)
}

void PrintTable(const std::map<RowKey, Row>& rows, double wallSeconds) {
    std::printf("\n%-6s %-24s %8s %7s %8s %8s %8s %8s %7s %6s %8s\n", "gen", "fault", "rate",
                "cycles", "success", "clean", "altered", "silent", "crash", "hang", "mean s");
    Row total;
    for (const auto& [key, row] : rows) {
        const auto [generation, fault, rate] = key;
        std::printf("%-6s %-24s %8g %7d %8d %8d %8d %8d %7d %6d %8.1f\n",
                    generation == 0 ? "packet" : "echo",
                    FaultKindName(static_cast<FaultKind>(fault)), rate, row.cycles,
                    row.counts[SUCCESS], row.counts[CLEAN], row.counts[ALTERED], row.counts[SILENT],
                    row.counts[CRASH], row.counts[HANG], row.seconds / row.cycles);
        total.cycles += row.cycles;
        total.seconds += row.seconds;
        for (int c = 0; c < COLUMN_COUNT; ++c) {
            total.counts[c] += row.counts[c];
        }
    }
    std::printf("%-6s %-24s %8s %7d %8d %8d %8d %8d %7d %6d %8.1f\n", "all", "", "", total.cycles,
                total.counts[SUCCESS], total.counts[CLEAN], total.counts[ALTERED],
                total.counts[SILENT], total.counts[CRASH], total.counts[HANG],
                total.cycles ? total.seconds / total.cycles : 0.0);
    std::printf(
        "\nsuccess: the flash is the plan or the dump is the flash; clean: the failure "
        "path with the flash unchanged or planned and the output file untouched; "
        "altered: the failure path but the flash or the output changed; silent: success "
        "reported with wrong data; setup errors: %d; wall time %.0f s\n",
        total.counts[SETUP], wallSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    bool shortRun = false;
    double minutes = 0;
    unsigned jobs = 1;
    std::uint32_t seed = 1;
    std::string workDir = std::filesystem::temp_directory_path().string();
    bool verbose = false;
    bool withSilence = true;
    CLI::App app{"Upgrade and dump cycles against simulated receivers under seeded line faults."};
    app.add_flag("--short", shortRun, "Each fault kind once per generation and job (CI)");
    app.add_option("--minutes", minutes, "Run the whole table again and again for this long");
    app.add_option("-j,--jobs", jobs, "Cycles run at the same time")->check(CLI::Range(1u, 64u));
    app.add_option("--seed", seed, "Seed of the first cycle; each cycle takes the next")
        ->capture_default_str();
    app.add_option("--work", workDir, "Folder for the cycles' image and dump files")
        ->capture_default_str();
    app.add_flag("--verbose", verbose, "Let the cycles' own output through");
    app.add_flag("!--no-silence", withSilence, "Leave out the silent receiver in a long run");
    std::uint32_t only = 0;
    app.add_option("--only", only,
                   "Run the one cycle of this seed (as numbered from --seed) here and say how it "
                   "ended");
    CLI11_PARSE(app, argc, argv);
    if (!shortRun && minutes <= 0 && only == 0) {
        std::fprintf(stderr, "give --short or --minutes\n");
        return 2;
    }

    std::vector<CycleSpec> plan;
    auto addRound = [&](const std::vector<Cell>& table) {
        for (const Generation generation : {Generation::Packet, Generation::Echo}) {
            for (const JobKind job : {JobKind::Upgrade, JobKind::Dump}) {
                for (const Cell& cell : table) {
                    if (cell.fault == FaultKind::GoSilent && !withSilence) {
                        continue;
                    }
                    CycleSpec spec;
                    spec.generation = generation;
                    spec.job = job;
                    spec.fault = cell.fault;
                    spec.rate = cell.rate;
                    spec.seed = seed++;
                    spec.upgrade = static_cast<UpgradeKind>(spec.seed % UPGRADE_KIND_COUNT);
                    spec.workDir = workDir;
                    plan.push_back(spec);
                }
            }
        }
    };
    const Clock::time_point start = Clock::now();
    const auto deadline =
        start + std::chrono::milliseconds(static_cast<long long>(minutes * 60 * 1000));
    if (shortRun) {
        addRound(SHORT_TABLE);
    }
    if (only != 0) {
        while (plan.empty() || plan.back().seed < only) {
            addRound(shortRun ? SHORT_TABLE : FULL_TABLE);
        }
        for (const CycleSpec& spec : plan) {
            if (spec.seed == only) {
                std::printf("seed %u: %s generation, %s, %s at %g\n", spec.seed,
                            spec.generation == Generation::Packet ? "packet" : "echo",
                            spec.job == JobKind::Upgrade ? UpgradeTypeText(spec.upgrade) : "dump",
                            FaultKindName(spec.fault), spec.rate);
                const Outcome outcome = RunCycle(spec);
                std::printf("outcome %d\n", static_cast<int>(outcome));
                return outcome == Outcome::Success || outcome == Outcome::CleanFailure ? 0 : 1;
            }
        }
        return 2;
    }

    std::map<RowKey, Row> rows;
    std::vector<Running> running;
    std::size_t next = 0;
    while (true) {
        if (next == plan.size() && !shortRun && Clock::now() < deadline) {
            addRound(FULL_TABLE);
        }
        const bool mayStart = shortRun || Clock::now() < deadline;
        while (mayStart && next < plan.size() && running.size() < jobs) {
            running.push_back({Launch(plan[next], verbose), plan[next], Clock::now()});
            ++next;
        }
        if (running.empty()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_POLL_MS));
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            const double seconds =
                std::chrono::duration<double>(Clock::now() - it->started).count();
            Column column;
            if (waitpid(it->pid, &status, WNOHANG) == it->pid) {
                column = ColumnOf(status);
            } else if (seconds > HANG_LIMIT_S) {
                kill(it->pid, SIGKILL);
                waitpid(it->pid, &status, 0);
                column = HANG;
            } else {
                ++it;
                continue;
            }
            Row& row = rows[{static_cast<int>(it->spec.generation),
                             static_cast<int>(it->spec.fault), it->spec.rate}];
            ++row.cycles;
            ++row.counts[column];
            row.seconds += seconds;
            if (column != SUCCESS && column != CLEAN) {
                std::fprintf(stderr, "cycle seed %u (%s, %s): outcome column %d\n", it->spec.seed,
                             FaultKindName(it->spec.fault),
                             it->spec.job == JobKind::Upgrade ? "upgrade" : "dump", column);
            }
            it = running.erase(it);
        }
    }
    PrintTable(rows, std::chrono::duration<double>(Clock::now() - start).count());
    int bad = 0;
    for (const auto& [key, row] : rows) {
        bad += row.counts[ALTERED] + row.counts[SILENT] + row.counts[CRASH] + row.counts[HANG] +
               row.counts[SETUP];
    }
    return bad == 0 ? 0 : 1;
}
