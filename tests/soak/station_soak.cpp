// stbflash_station_soak: a station of many bays, each a bench of boxes (`stbsim --next-box`) of
// either generation, run by `stbflash station` until every bay has handled its receivers, with
// faults on a quarter of the bays. Fails unless every good receiver ends exact, every faulty one
// fails with its reason, no receiver is taken up twice, no bay stops or harms another, the
// records file holds one record per receiver, and the station's memory and threads stay flat
// from the first hundred receivers to the last. Prints the figures as markdown.
//
//   stbflash_station_soak --stbflash build/cli/stbflash --stbsim build/sim/stbsim
//                         --work /tmp/station-soak [--bays 16] [--receivers 50]
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_registry.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using stb::test::BackgroundProgram;

constexpr int POLL_MS = 20;
constexpr int START_WAIT_MS = 60000;
constexpr int END_WAIT_MS = 600000;
// How long a failed box stays on its bay before the technician takes it away: the bay must not
// take it up again meanwhile.
constexpr int FAILED_BOX_KEPT_MS = 2000;
// A worn cell inside the code the upgrade rewrites.
constexpr char WORN_CELL[] = "0x10100";

enum class Fault { None, LineFaults, WornCell, WritesNothing, Pulled };

const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::None:
            return "none";
        case Fault::LineFaults:
            return "dropped and damaged replies";
        case Fault::WornCell:
            return "a worn cell";
        case Fault::WritesNothing:
            return "a burn that writes nothing";
        case Fault::Pulled:
            return "pulled mid-transfer";
    }
    return "?";
}

// Words the failure text of a receiver with this fault must hold; a line fault may end in any
// of the line's failures, so any text serves.
std::vector<std::string> ReasonWords(Fault fault) {
    switch (fault) {
        case Fault::WornCell:
            return {"Read-back failed: the flash differs from the image"};
        case Fault::WritesNothing:
            return {"Check after burn failed", "Read-back failed"};
        case Fault::Pulled:
            return {"Time out", "Send command error"};
        default:
            return {};
    }
}

bool HasReason(Fault fault, const std::string& text) {
    if (text.empty()) {
        return false;
    }
    const std::vector<std::string> words = ReasonWords(fault);
    if (words.empty()) {
        return true;
    }
    for (const std::string& word : words) {
        if (text.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every flash a bench's boxes are saved with after a burn comes through a named pipe, so that
// each burn is seen once, whole, in order.
class BurnWatch {
  public:
    explicit BurnWatch(fs::path pipe) : pipe_(std::move(pipe)) {
        mkfifo(pipe_.c_str(), 0600);
        thread_ = std::thread([this] { Run(); });
    }
    ~BurnWatch() {
        ending_ = true;
        // Wakes the reader if it waits for a writer.
        const int fd = open(pipe_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            close(fd);
        }
        thread_.join();
    }
    // From now on a save is the simulator's own at its end, not a burn.
    void Ignore() { ignoring_ = true; }
    void Heed() { ignoring_ = false; }
    std::vector<std::vector<std::uint8_t>> Burns() {
        std::lock_guard lock(mutex_);
        return burns_;
    }
    const fs::path& pipe() const { return pipe_; }

  private:
    void Run() {
        while (!ending_) {
            const int fd = open(pipe_.c_str(), O_RDONLY);
            if (fd < 0) {
                return;
            }
            std::vector<std::uint8_t> flash;
            std::uint8_t buffer[65536];
            ssize_t count = 0;
            while ((count = read(fd, buffer, sizeof buffer)) > 0) {
                flash.insert(flash.end(), buffer, buffer + count);
            }
            close(fd);
            if (!flash.empty() && !ignoring_) {
                std::lock_guard lock(mutex_);
                burns_.push_back(std::move(flash));
            }
        }
    }

    fs::path pipe_;
    std::atomic<bool> ending_{false};
    std::atomic<bool> ignoring_{false};
    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> burns_;
    std::thread thread_;
};

struct Result {
    bool ok = false;
    std::string text;
    bool pulled = false;  // the soak pulled this box mid-transfer
};

struct BayRun {
    std::string label;
    bool echo = false;
    Fault fault = Fault::None;
    fs::path link;
    std::unique_ptr<BurnWatch> burns;
    std::unique_ptr<BackgroundProgram> bench;
    unsigned benches = 0;
    std::string state;
    std::vector<Result> results;
    bool pullThisBox = false;
    bool pulledThisBox = false;
    std::optional<Clock::time_point> removeBoxAt;  // a failed box, taken away then
    // The bay has let its last box go (a done one rebooted, a failed one taken away) and waits:
    // the next box goes on the bay then.
    bool nextBoxWhenWaiting = false;
    bool newBenchWhenWaiting = false;
    bool lastBench = false;
    unsigned takenUpAgain = 0;
};

struct Options {
    std::string stbflash;
    std::string stbsim;
    std::string work = "/tmp/station-soak";
    unsigned bays = 16;
    unsigned receivers = 50;
};

class Soak {
  public:
    explicit Soak(Options options) : options_(std::move(options)), work_(options_.work) {}

    int Run();

  private:
    bool Prepare();
    bool Reference(bool echo, std::vector<std::uint8_t>& flash);
    void StartBench(BayRun& bay);
    bool ReadLines(std::ifstream& lines, std::string& pending);
    void OnLine(const nlohmann::json& line);
    void Drive(BayRun& bay);
    bool AllHandled() const;
    void Sample();
    int Report(int stationExit);
    std::map<std::string, unsigned> RecordsPerBay();

    Options options_;
    fs::path work_;
    fs::path image_;
    std::vector<std::uint8_t> exactPacket_;
    std::vector<std::uint8_t> exactEcho_;
    std::vector<BayRun> bays_;
    std::unique_ptr<BackgroundProgram> station_;
    unsigned handled_ = 0;
    struct Usage {
        double rssMiB = 0;
        unsigned threads = 0;
    };
    std::optional<Usage> atFirstHundred_;
    Usage last_;
    unsigned maxThreadsAfterHundred_ = 0;
    std::vector<std::string> problems_;
};

BayRun* FindBay(std::vector<BayRun>& bays, const std::string& label) {
    for (BayRun& bay : bays) {
        if (bay.label == label) {
            return &bay;
        }
    }
    return nullptr;
}

// Handles the station's lines written since the last call; false when there were none.
bool Soak::ReadLines(std::ifstream& lines, std::string& pending) {
    std::string line;
    bool any = false;
    while (std::getline(lines, line)) {
        if (lines.eof()) {  // a line still being written
            pending += line;
            break;
        }
        line = pending + line;
        pending.clear();
        any = true;
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        if (!object.is_discarded()) {
            OnLine(object);
        }
    }
    lines.clear();
    return any;
}

int Soak::Run() {
    if (!Prepare()) {
        return 1;
    }
    std::vector<std::string> arguments = {
        "station", "--json", "--verify", "--yes", "--records", (work_ / "records.sqlite").string()};
    for (const BayRun& bay : bays_) {
        arguments.push_back("--port");
        arguments.push_back(bay.label + "=" + bay.link.string());
    }
    arguments.push_back(image_.string());
    const Clock::time_point started = Clock::now();
    station_ = std::make_unique<BackgroundProgram>(options_.stbflash, arguments,
                                                   (work_ / "station.jsonl").string());
    if (!station_->WaitFor("\n", START_WAIT_MS)) {
        std::cerr << "the station did not start\n";
        return 1;
    }
    std::ifstream lines(work_ / "station.jsonl");
    std::string pending;
    while (!AllHandled()) {
        const bool any = ReadLines(lines, pending);
        for (BayRun& bay : bays_) {
            Drive(bay);
        }
        if (station_->Ended()) {
            problems_.push_back("the station ended by itself");
            break;
        }
        if (!any) {
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const unsigned beforeTheEnd = handled_;
    station_->Interrupt();
    const int stationExit = station_->Wait(END_WAIT_MS);
    ReadLines(lines, pending);
    if (handled_ != beforeTheEnd) {
        problems_.push_back("a bay took up a receiver after its last");
    }
    for (BayRun& bay : bays_) {
        bay.burns->Ignore();
        if (bay.bench) {
            bay.bench->Signal(SIGCONT);
            bay.bench->Signal(SIGTERM);
            bay.bench->Wait(START_WAIT_MS);
        }
    }
    std::printf("station of %zu bays, %u receivers or more each: %.0f s\n", bays_.size(),
                options_.receivers, seconds);
    return Report(stationExit);
}

bool Soak::Prepare() {
    std::error_code error;
    fs::remove_all(work_, error);
    fs::create_directories(work_ / "links");
    image_ = work_ / "newer.abs";
    const fs::path layout = fs::path(SOURCE_DIR) / "examples" / "newer.json";
    const stb::test::ProgramRun pack =
        stb::test::RunProgram(options_.stbflash, "pack " + layout.string() + " " + image_.string(),
                              (work_ / "pack.out").string(), (work_ / "pack.err").string());
    if (pack.exitCode != 0) {
        std::cerr << "cannot pack the image: " << pack.err;
        return false;
    }
    if (!Reference(false, exactPacket_) || !Reference(true, exactEcho_)) {
        return false;
    }
    // A quarter of the bays has a fault, of every kind and both generations among them.
    const std::map<unsigned, Fault> faulty = {{2, Fault::LineFaults},
                                              {5, Fault::WornCell},
                                              {9, Fault::Pulled},
                                              {12, Fault::WritesNothing}};
    bays_.resize(options_.bays);
    for (unsigned k = 0; k < options_.bays; ++k) {
        BayRun& bay = bays_[k];
        char label[16];
        std::snprintf(label, sizeof label, "bay%02u", k + 1);
        bay.label = label;
        bay.echo = k % 2 == 1;
        const auto fault = faulty.find(k);
        bay.fault = fault == faulty.end() ? Fault::None : fault->second;
        bay.link = work_ / "links" / bay.label;
        bay.burns = std::make_unique<BurnWatch>(work_ / (bay.label + ".burns"));
        StartBench(bay);
    }
    return true;
}

// The flash a good receiver of the generation holds after the upgrade, from one upgrade alone
// that a dump then confirms.
bool Soak::Reference(bool echo, std::vector<std::uint8_t>& flash) {
    const std::string name = echo ? "reference-echo" : "reference-packet";
    const fs::path saved = work_ / (name + ".flash");
    const fs::path link = work_ / "links" / name;
    BackgroundProgram sim(
        options_.stbsim,
        {"--protocol", echo ? "echo" : "packet", "--link", link.string(), "--save", saved.string()},
        (work_ / (name + ".sim")).string());
    if (!sim.WaitFor("link", START_WAIT_MS)) {
        std::cerr << "the reference simulator did not start\n";
        return false;
    }
    const stb::test::ProgramRun run = stb::test::RunProgram(
        options_.stbflash, "upgrade --yes --verify --port " + link.string() + " " + image_.string(),
        (work_ / (name + ".out")).string(), (work_ / (name + ".err")).string());
    sim.Signal(SIGTERM);
    sim.Wait(START_WAIT_MS);
    flash = ReadAll(saved);
    if (run.exitCode != 0 || flash.empty()) {
        std::cerr << "the reference upgrade failed: " << run.out << run.err;
        return false;
    }
    return true;
}

void Soak::StartBench(BayRun& bay) {
    std::vector<std::string> arguments = {
        "--protocol", bay.echo ? "echo" : "packet", "--link", bay.link.string(), "--next-box", "0",
        "--save",     bay.burns->pipe().string()};
    const unsigned seed = 100 + static_cast<unsigned>(bay.results.size());
    switch (bay.fault) {
        case Fault::LineFaults:
            arguments.push_back("--faults");
            arguments.push_back("drop=0.001,corrupt=0.001,seed=" + std::to_string(seed));
            break;
        case Fault::WornCell:
            arguments.push_back("--bad-cell");
            arguments.push_back(WORN_CELL);
            break;
        case Fault::WritesNothing:
            arguments.push_back("--burn-writes-nothing");
            break;
        default:
            break;
    }
    ++bay.benches;
    const fs::path out = work_ / (bay.label + "-" + std::to_string(bay.benches) + ".sim");
    bay.bench = std::make_unique<BackgroundProgram>(options_.stbsim, arguments, out.string());
    if (!bay.bench->WaitFor("link", START_WAIT_MS)) {
        problems_.push_back(bay.label + ": its bench did not start");
    }
}

void Soak::OnLine(const nlohmann::json& line) {
    const std::string event = line.value("event", "");
    BayRun* bay = FindBay(bays_, line.value("bay", ""));
    if (bay == nullptr) {
        return;
    }
    if ((event == "waiting" || event == "deviceAbsent") && bay->nextBoxWhenWaiting) {
        // The rebooted box runs its firmware; the technician switches the next one on.
        if (bay->bench) {
            bay->bench->Signal(SIGUSR1);
        }
        bay->nextBoxWhenWaiting = false;
    } else if ((event == "waiting" || event == "deviceAbsent") && bay->newBenchWhenWaiting) {
        bay->newBenchWhenWaiting = false;
        StartBench(*bay);
    } else if (event == "progress" && line.value("stage", "") == "download" && bay->pullThisBox &&
               !bay->pulledThisBox &&
               line.value("percent", 0) >= static_cast<int>(10 + bay->results.size() * 37 % 80)) {
        // The receiver is pulled: its line goes silent in the middle of the transfer, at a
        // different point each time.
        if (bay->bench) {
            bay->bench->Signal(SIGSTOP);
        }
        bay->pulledThisBox = true;
    } else if (event == "bayState") {
        const std::string state = line.value("state", "");
        if (state == "downloading" && bay->state != "downloading") {
            if (bay->removeBoxAt) {
                ++bay->takenUpAgain;  // a failed box still on the bay was taken up
            }
            // Every other box of the pulled bay goes mid-transfer.
            bay->pullThisBox = bay->fault == Fault::Pulled && bay->results.size() % 2 == 0;
            bay->pulledThisBox = false;
        }
        bay->state = state;
    } else if (event == "receiverResult") {
        Result result{line.value("ok", false), line.value("text", ""), bay->pulledThisBox};
        bay->results.push_back(result);
        bay->pullThisBox = false;
        ++handled_;
        Sample();
        // After its last box a bay gets no next one and waits, idle, for the others.
        bay->lastBench = bay->results.size() >= options_.receivers;
        if (!result.ok) {
            bay->removeBoxAt =
                Clock::now() + std::chrono::milliseconds(result.pulled ? 0 : FAILED_BOX_KEPT_MS);
        } else if (!bay->lastBench) {
            bay->nextBoxWhenWaiting = true;
        }
    }
}

void Soak::Drive(BayRun& bay) {
    if (bay.removeBoxAt && Clock::now() >= *bay.removeBoxAt) {
        bay.removeBoxAt.reset();
        // The technician takes the failed box away, and puts the next one on the bay once the
        // bay has seen it go. The killed simulator cannot remove its link: left, it would name a
        // terminal that the next simulator of another bay may get.
        if (bay.bench) {
            bay.bench->Signal(SIGKILL);
            bay.bench->Wait(START_WAIT_MS);
            bay.bench.reset();
        }
        std::error_code error;
        fs::remove(bay.link, error);
        bay.newBenchWhenWaiting = !bay.lastBench;
    }
}

bool Soak::AllHandled() const {
    for (const BayRun& bay : bays_) {
        if (bay.results.size() < options_.receivers) {
            return false;
        }
    }
    return true;
}

void Soak::Sample() {
    std::ifstream status("/proc/" + std::to_string(station_->pid()) + "/status");
    std::string line;
    Usage usage;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            usage.rssMiB = std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        } else if (line.rfind("Threads:", 0) == 0) {
            usage.threads = static_cast<unsigned>(std::strtoul(line.c_str() + 8, nullptr, 10));
        }
    }
    last_ = usage;
    if (handled_ == 100) {
        atFirstHundred_ = usage;
    } else if (atFirstHundred_) {
        maxThreadsAfterHundred_ = std::max(maxThreadsAfterHundred_, usage.threads);
    }
}

std::map<std::string, unsigned> Soak::RecordsPerBay() {
    const stb::test::ProgramRun run = stb::test::RunProgram(
        options_.stbflash,
        "history --json --limit 100000 --records " + (work_ / "records.sqlite").string(),
        (work_ / "history.jsonl").string(), (work_ / "history.err").string());
    std::map<std::string, unsigned> perBay;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_discarded() && record.value("kind", "") == "upgrade") {
            ++perBay[record.value("bay", "")];
        }
    }
    return perBay;
}

int Soak::Report(int stationExit) {
    if (stationExit < 0) {
        problems_.push_back("the station did not end after Ctrl-C");
    }
    const std::map<std::string, unsigned> records = RecordsPerBay();
    unsigned good = 0;
    unsigned wrongSuccesses = 0;
    std::map<std::string, unsigned> failuresByCause;
    std::map<std::string, std::map<std::string, unsigned>> texts;
    for (BayRun& bay : bays_) {
        const std::vector<std::uint8_t>& exact = bay.echo ? exactEcho_ : exactPacket_;
        const std::vector<std::vector<std::uint8_t>> burns = bay.burns->Burns();
        unsigned ok = 0;
        unsigned exactBurns = 0;
        for (const auto& burn : burns) {
            exactBurns += burn == exact ? 1 : 0;
        }
        for (const Result& result : bay.results) {
            const bool faulty =
                bay.fault == Fault::WornCell || bay.fault == Fault::WritesNothing || result.pulled;
            if (result.ok) {
                ++ok;
                if (faulty) {
                    ++wrongSuccesses;
                    problems_.push_back(bay.label + ": a faulty receiver was called done");
                }
                continue;
            }
            ++failuresByCause[FaultName(bay.fault)];
            ++texts[FaultName(bay.fault)][result.text];
            if (bay.fault == Fault::None) {
                problems_.push_back(bay.label + ": a good receiver failed: " + result.text);
            } else if (!HasReason(bay.fault, result.text)) {
                problems_.push_back(bay.label + ": a receiver with " + FaultName(bay.fault) +
                                    " failed without its reason: " + result.text);
            }
        }
        good += ok;
        // Every success is a burn that left the flash exact, and no box was burnt twice: a good
        // bay's burns are its successes, one each.
        if (exactBurns < ok) {
            ++wrongSuccesses;
            problems_.push_back(bay.label + ": " + std::to_string(ok) + " done but only " +
                                std::to_string(exactBurns) + " exact burns");
        }
        if (bay.fault == Fault::None && burns.size() != ok) {
            problems_.push_back(bay.label + ": " + std::to_string(burns.size()) + " burns for " +
                                std::to_string(ok) + " receivers");
        }
        if (bay.takenUpAgain > 0) {
            problems_.push_back(bay.label + ": a failed receiver was taken up again");
        }
        const auto recorded = records.find(bay.label);
        const unsigned count = recorded == records.end() ? 0 : recorded->second;
        if (count != bay.results.size()) {
            problems_.push_back(bay.label + ": " + std::to_string(count) + " records for " +
                                std::to_string(bay.results.size()) + " receivers");
        }
    }
    std::printf(
        "\n| bays | receivers | done exact | failed | wrong successes | benches replaced |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|\n");
    unsigned benches = 0;
    for (const BayRun& bay : bays_) {
        benches += bay.benches - 1;
    }
    std::printf("| %zu | %u | %u | %u | %u | %u |\n\n", bays_.size(), handled_, good,
                handled_ - good, wrongSuccesses, benches);
    std::printf("| cause | failed | reasons |\n|---|---:|---|\n");
    for (const auto& [cause, count] : failuresByCause) {
        std::string reasons;
        for (const auto& [text, times] : texts[cause]) {
            reasons += (reasons.empty() ? "" : "; ") + text + " (" + std::to_string(times) + ")";
        }
        std::printf("| %s | %u | %s |\n", cause.c_str(), count, reasons.c_str());
    }
    if (atFirstHundred_) {
        std::printf("\n| station | resident memory | threads |\n|---|---:|---:|\n");
        std::printf("| at receiver 100 | %.1f MiB | %u |\n", atFirstHundred_->rssMiB,
                    atFirstHundred_->threads);
        std::printf("| at receiver %u | %.1f MiB | %u (most: %u) |\n", handled_, last_.rssMiB,
                    last_.threads, maxThreadsAfterHundred_);
        // Flat: what a long run adds stays within a tenth of what the first hundred needed.
        if (last_.rssMiB > atFirstHundred_->rssMiB * 1.1) {
            problems_.push_back("the station's memory grew");
        }
        if (maxThreadsAfterHundred_ > atFirstHundred_->threads) {
            problems_.push_back("the station's threads grew");
        }
    } else {
        problems_.push_back("fewer than a hundred receivers");
    }
    for (const std::string& problem : problems_) {
        std::printf("PROBLEM: %s\n", problem.c_str());
    }
    std::printf("%s\n", problems_.empty() ? "soak passed" : "soak FAILED");
    return problems_.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"A station of many benches of simulated receivers, some of them faulty."};
    app.add_option("--stbflash", options.stbflash, "The stbflash program")->required();
    app.add_option("--stbsim", options.stbsim, "The stbsim program")->required();
    app.add_option("--work", options.work, "A scratch folder (emptied first)")
        ->capture_default_str();
    app.add_option("--bays", options.bays, "Bays")
        ->check(CLI::Range(13u, 64u))
        ->capture_default_str();
    app.add_option("--receivers", options.receivers, "Receivers per bay, at least")
        ->check(CLI::Range(1u, 10000u))
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    // Blocks the sanitizer holds back after they are freed would read as growth.
    std::string sanitizer = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    sanitizer += (sanitizer.empty() ? "" : ":") + std::string("quarantine_size_mb=16");
    setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
    // The benches register where no other simulator on the machine does.
    const stb::test::PrivateRuntimeFolder runtime;
    Soak soak(options);
    return soak.Run();
}
