// Sets a simulated receiver up (flash, pseudo-terminal, link, trace) and runs its sessions:
// wait for a handshake, serve the generation's session, and after "reboot" wait for the next
// handshake, or end with once. With nextBoxAfterMs a rebooted box runs its firmware instead,
// answering nothing, until the next box of the bench is switched on with a fresh flash.
#include "sim/stb_sim.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "sim/far_end_priority.h"
#include "sim/flash_model.h"
#include "sim/loader_session.h"
#include "sim/receiver_handshake.h"
#include "sim/sim_line.h"
#include "sim/sim_trace.h"

namespace stb::sim {
namespace {

constexpr std::uint8_t FLASH_ID_2_MIB = 5;
constexpr std::uint8_t FLASH_ID_4_MIB = 17;
constexpr std::uint32_t FIRMWARE_SLICE_MS = 20;  // how often a running firmware looks for a switch

bool ReadFlashFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open flash file " + path;
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (out.size() != FLASH_2_MIB && out.size() != FLASH_4_MIB) {
        error = "flash file " + path + " is not 2 MiB or 4 MiB";
        return false;
    }
    return true;
}

}  // namespace

StbSim::StbSim(SimOptions options) : options_(std::move(options)) {}

StbSim::~StbSim() {
    Stop();
    if (!options_.linkPath.empty() && !devicePath_.empty()) {
        std::error_code ec;
        std::filesystem::remove(options_.linkPath, ec);
    }
    if (spareSlave_ >= 0) {
        close(spareSlave_);
    }
    if (master_ >= 0) {
        close(master_);
    }
}

std::string StbSim::Open() {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!options_.flashFile.empty()) {
        if (!ReadFlashFile(options_.flashFile, bytes, error)) {
            return error;
        }
    } else {
        if (options_.factory.size != FLASH_2_MIB && options_.factory.size != FLASH_4_MIB) {
            return "the generated flash must be 2 MiB or 4 MiB";
        }
        bytes = BuildFactoryFlash(options_.factory);
    }
    for (const std::uint32_t cell : options_.flashFaults.badCells) {
        if (cell >= bytes.size()) {
            return "bad cell " + std::to_string(cell) + " lies beyond the flash";
        }
    }
    const std::uint8_t flashId =
        options_.flashId >= 0 ? static_cast<std::uint8_t>(options_.flashId)
                              : (bytes.size() == FLASH_4_MIB ? FLASH_ID_4_MIB : FLASH_ID_2_MIB);
    if (options_.nextBoxAfterMs) {
        factoryFlash_ = bytes;
    }
    flash_ = std::make_unique<FlashModel>(std::move(bytes), flashId, options_.damaged,
                                          options_.ramSize, options_.flashFaults);

    trace_ = std::make_unique<SimTrace>();
    if (!trace_->Open(options_.traceFile)) {
        return "cannot create trace file " + options_.traceFile;
    }

    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&master_, &spareSlave_, name, &raw, nullptr) != 0) {
        return std::string("openpty failed: ") + std::strerror(errno);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    devicePath_ = name;

    if (!options_.linkPath.empty()) {
        std::error_code ec;
        const auto parent = std::filesystem::path(options_.linkPath).parent_path();
        // Only a folder made here is kept private: an existing one such as /tmp keeps its mode.
        if (!parent.empty() && std::filesystem::create_directories(parent, ec)) {
            std::filesystem::permissions(parent, std::filesystem::perms::owner_all, ec);
        }
        // A link left by an ended simulator is replaced; anything else there is not ours.
        const auto existing = std::filesystem::symlink_status(options_.linkPath, ec);
        if (std::filesystem::exists(existing) && !std::filesystem::is_symlink(existing)) {
            const std::string link = options_.linkPath;
            options_.linkPath.clear();  // so that the destructor leaves it alone
            return "cannot create link " + link + ": something else is there";
        }
        std::filesystem::remove(options_.linkPath, ec);
        std::filesystem::create_symlink(devicePath_, options_.linkPath, ec);
        if (ec) {
            return "cannot create link " + options_.linkPath + ": " + ec.message();
        }
    }
    return "";
}

void StbSim::Run() {
    TakeFarEndPriority();
    Serve();
    SaveFlash();
    {
        std::lock_guard lock(finishedMutex_);
        finished_ = true;
    }
    finishedSignal_.notify_all();
}

void StbSim::Serve() {
    FaultInjector faults(options_.faults);
    SimLine line(master_, options_.paceBaud, faults, *trace_, stop_);
    LoaderEnv env{line, *flash_, options_, [this] { OnBurned(); }, options_.falseBurnEnd};
    trace_->Line("NOTE", std::string("receiver of the ") +
                             (options_.protocol == Generation::Packet ? "packet" : "echo") +
                             " generation on " + devicePath_);
    while (!stop_.load()) {
        line.SetHandshakePhase(true);
        std::string text;
        bool started = false;
        while (!started && ReadEchoedLine(line, text)) {
            AnswerComtest(line, text, options_.protocol, started);
        }
        if (!started) {
            return;  // asked to stop
        }
        line.SetHandshakePhase(false);
        flash_->ForgetLayout();
        const SessionEnd end = options_.protocol == Generation::Packet ? ServePacketSession(env)
                                                                       : ServeEchoSession(env);
        if (end == SessionEnd::Stopped || options_.once) {
            return;
        }
        ResetLineSettings();
        if (options_.nextBoxAfterMs && !RunFirmwareUntilNextBox(line)) {
            return;
        }
    }
}

void StbSim::ResetLineSettings() {
    // A pseudo-terminal keeps the settings of the host's last open. Wine's serial driver sets
    // them again field by field at each open and takes the refusal of an even parity that is
    // already in place (a pseudo-terminal has no parity) as a failed open; back at the raw
    // settings of the start, the next open changes something and goes through, as a real port's
    // does.
    termios raw{};
    cfmakeraw(&raw);
    tcsetattr(spareSlave_, TCSANOW, &raw);
}

bool StbSim::RunFirmwareUntilNextBox(SimLine& line) {
    trace_->Line("NOTE", "firmware running; the boot loader answers nothing until the next box");
    switchNextBoxOn_ = false;  // a switch only counts while the firmware runs
    const std::uint32_t afterMs = *options_.nextBoxAfterMs;
    const auto start = std::chrono::steady_clock::now();
    while (!stop_.load() && !switchNextBoxOn_.load()) {
        line.DiscardInput();
        if (afterMs > 0 &&
            std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(afterMs)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(FIRMWARE_SLICE_MS));
    }
    if (stop_.load()) {
        return false;
    }
    line.DiscardInput();
    flash_->PowerOn(factoryFlash_);
    ++boxCount_;
    trace_->Line("NOTE", "box " + std::to_string(boxCount_.load()) + " switched on");
    return true;
}

void StbSim::Start() {
    thread_ = std::thread([this] { Run(); });
}

void StbSim::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool StbSim::WaitFinished(std::uint32_t timeoutMs) {
    std::unique_lock lock(finishedMutex_);
    return finishedSignal_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [this] { return finished_.load(); });
}

std::vector<std::uint8_t> StbSim::Flash() const {
    return flash_ ? flash_->Snapshot() : std::vector<std::uint8_t>{};
}

void StbSim::OnBurned() {
    ++burnCount_;
    if (!SaveFlash()) {
        trace_->Line("NOTE", "cannot write " + options_.saveFile);
    }
}

bool StbSim::SaveFlash() {
    if (options_.saveFile.empty() || !flash_) {
        return true;
    }
    const auto bytes = flash_->Snapshot();
    std::ofstream out(options_.saveFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace stb::sim
