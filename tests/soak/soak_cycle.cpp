// Sets one cycle up (receiver, line, image or output file, the wizard's state as Browse and Next
// leave it), runs the job on this thread as its worker would, and judges the end against the
// receiver's flash.
#include "tests/soak/soak_cycle.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "image/image_acceptance.h"
#include "image/image_builder.h"
#include "image/upgrade_selection.h"
#include "job/dump_file_choice.h"
#include "job/job_runner.h"
#include "link/serial_port.h"
#include "sim/stb_sim.h"
#include "tests/soak/soak_relay.h"

namespace stb::soak {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The simulator's 2 MiB factory places, which the newer image keeps.
constexpr std::uint32_t SN_AT = 0x10000;
constexpr std::uint32_t MAIN_AT = 0x20000;
constexpr std::uint32_t RESOURCE_AT = 0x120000;
constexpr std::uint32_t USERDATA_AT = 0x1A0000;
constexpr std::uint32_t USERDATA_SPAN = 0x80 + 0x800;  // header and data of the last chunk
constexpr const char* SUITED_LOADER = "Q5817 BL 1.03";
constexpr const char* SUITED_HARDWARE = "7726K1 HW.B";

// Fast enough to keep cycles short, slow enough that the burn sends its progress reports.
constexpr std::uint32_t BURN_RATE_KIB_PER_S = 8192;
// Replies are held back this much less, or more, than the host's wait for them.
constexpr std::uint32_t DELAY_MARGIN_MS = 100;
constexpr std::uint32_t PACKET_BLOCK_WAIT_MS = 1500;  // a download block's status
constexpr std::uint32_t ECHO_FIELD_WAIT_MS = 1000;    // acknowledgements and dump fields
// The line is cut at a moment drawn from this range after the job starts.
constexpr std::uint32_t CUT_LATEST_MS = 2000;

const std::string EARLIER_OUTPUT = "an earlier dump that a failed dump must leave as it is\n";

// Each chunk's data comes from the seed plus its own number, so chunks differ from each other and
// a cycle can be repeated from its seed. Spans are the differences of the places above, 0x120000 -
// 0x20000 = 0x100000 for maincode; the last chunk has none.
ImageLayout NewerImageLayout(std::uint32_t seed) {
    ImageLayout layout;
    layout.imageSize = IMAGE_SIZE_2M;
    layout.chunks = {
        {0xE3000010, "bootloader", SUITED_LOADER, PatternData(0x2000, seed + 1), false, SN_AT,
         std::nullopt},
        {SN_CHUNK_ID, "sn", SUITED_HARDWARE, PatternData(0x80, seed + 2), true, MAIN_AT - SN_AT,
         std::nullopt},
        {0x02FD0200, "maincode", "M2.0", PatternData(0x60000, seed + 3), true,
         RESOURCE_AT - MAIN_AT, std::nullopt},
        {0x03FC0100, "resource", "R2.0", PatternData(0x30000, seed + 4), true,
         USERDATA_AT - RESOURCE_AT, std::nullopt},
        {0x04FB0100, "userdata", "U2.0", PatternData(0x800, seed + 5), false, std::nullopt,
         std::nullopt},
    };
    return layout;
}

// The flash an upgrade of this type must leave: the receiver's with the image's range in place.
Bytes PlannedFlash(const Bytes& before, const Bytes& image, UpgradeKind upgrade) {
    // The whole image is the default. Allcode leaves the boot loader out and stops at 0x1A0000 +
    // 0x880 = 0x1A0880, where userdata's data ends; one chunk takes maincode's full span, 0x20000
    // to 0x120000, with the filling behind its data.
    std::uint32_t from = 0;
    std::uint32_t to = IMAGE_SIZE_2M;
    if (upgrade == UpgradeKind::Allcode) {
        from = SN_AT;
        to = USERDATA_AT + USERDATA_SPAN;
    } else if (upgrade == UpgradeKind::OneChunk) {
        from = MAIN_AT;
        to = RESOURCE_AT;
    }
    Bytes planned = before;
    std::copy(image.begin() + from, image.begin() + to, planned.begin() + from);
    return planned;
}

// The job's face: nothing is shown; the download's end releases the burn as the burn page's
// activation does; a question is answered No.
class SoakView : public JobListener {
  public:
    explicit SoakView(JobControl& control) : control_(control) {}
    // The job calls this during its own run, and nothing else in the cycle releases the burn, so
    // without it the burn would stay held back.
    void DownloadDone() override { control_.ReleaseBurn(); }

  private:
    JobControl& control_;
};

sim::FaultSettings FaultsFor(const CycleSpec& spec) {
    sim::FaultSettings faults;
    faults.seed = spec.seed;
    // The wait the delays are set around. With the 100 ms margin a packet reply is held for 1400
    // or 1600 ms and an echo reply for 900 or 1100, just below or just above the host's patience.
    const std::uint32_t wait =
        spec.generation == sim::Generation::Packet ? PACKET_BLOCK_WAIT_MS : ECHO_FIELD_WAIT_MS;
    switch (spec.fault) {
        case FaultKind::DropReply:
            faults.dropReply = spec.rate;
            break;
        case FaultKind::CorruptReply:
            faults.corruptReply = spec.rate;
            break;
        case FaultKind::DelayBelowTimeout:
            faults.delayReply = spec.rate;
            faults.delayMs = wait - DELAY_MARGIN_MS;
            break;
        case FaultKind::DelayAboveTimeout:
            faults.delayReply = spec.rate;
            faults.delayMs = wait + DELAY_MARGIN_MS;
            break;
        case FaultKind::DropByte:
            faults.dropByte = spec.rate;
            break;
        case FaultKind::CorruptByte:
            faults.corruptByte = spec.rate;
            break;
        case FaultKind::HostByteLost:
            // Bytes from the host suffer both faults, each at the full rate.
            faults.dropRxByte = spec.rate;
            faults.corruptRxByte = spec.rate;
            break;
        // Nothing is set for the two cuts, since the relay and not the simulator carries them out;
        // see CutFor.
        case FaultKind::None:
        case FaultKind::CloseMidReply:
        case FaultKind::GoSilent:
            break;
    }
    return faults;
}

LineCut CutFor(FaultKind kind) {
    if (kind == FaultKind::CloseMidReply) {
        return LineCut::CloseMidReply;
    }
    return kind == FaultKind::GoSilent ? LineCut::GoSilent : LineCut::None;
}

// Messages are dropped and questions get No, so a cycle never waits for a person, and a step that
// hangs on a Yes is not taken.
class DiscardingPrompt : public UserPrompt {
  public:
    void ShowMessage(const Message&) override {}
    bool AskYesNo(const std::string&) override { return false; }
};

bool ReadFile(const std::string& path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Does what the wizard does for an upgrade: the built image goes to a file, AcceptImage takes it
// from there and fills the list of upgrade types, the wanted one is picked and ChooseWhatToWrite
// settles the rest in state. image returns the same bytes for judging the flash later.
bool ChooseUpgrade(const CycleSpec& spec, const std::string& path, JobState& state, Bytes& image) {
    BuiltImage built;
    std::string error;
    if (!BuildImage(NewerImageLayout(spec.seed), built, error) || !WriteFile(path, built.bytes)) {
        return false;
    }
    image = built.bytes;
    DiscardingPrompt prompt;
    ImageChoice& setup = state.choices.image;
    if (!AcceptImage(path, setup, state.chunkTable, prompt)) {
        return false;
    }
    // Found by its text, since the position in the list is known only after the image was
    // accepted. The text must therefore match UpgradeTypeText exactly, or the cycle ends as a
    // setup error.
    const auto item = std::find_if(
        setup.upgradeTypes.begin(), setup.upgradeTypes.end(),
        [&](const UpgradeTypeItem& i) { return i.text == UpgradeTypeText(spec.upgrade); });
    if (item == setup.upgradeTypes.end()) {
        return false;
    }
    setup.typeIndex = static_cast<std::int32_t>(item - setup.upgradeTypes.begin());
    return ChooseWhatToWrite(setup, state.chunkTable, state.writeBootLoader, prompt);
}

}  // namespace

const char* UpgradeTypeText(UpgradeKind kind) {
    switch (kind) {
        case UpgradeKind::Allcode:
            return "allcode";
        case UpgradeKind::OneChunk:
            return "maincode";
        case UpgradeKind::WholeImage:
            return "allcode + bootloader";
    }
    return "?";
}

const char* FaultKindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::None:
            return "none";
        case FaultKind::DropReply:
            return "reply dropped";
        case FaultKind::CorruptReply:
            return "reply corrupted";
        case FaultKind::DelayBelowTimeout:
            return "delay below time-out";
        case FaultKind::DelayAboveTimeout:
            return "delay above time-out";
        case FaultKind::DropByte:
            return "byte dropped";
        case FaultKind::CorruptByte:
            return "byte corrupted";
        case FaultKind::HostByteLost:
            return "host byte lost/flipped";
        case FaultKind::CloseMidReply:
            return "line closed mid-reply";
        case FaultKind::GoSilent:
            return "receiver goes silent";
    }
    return "?";
}

// The data path is the job, the session's port, the relay and the simulated receiver. The steps of
// preparation that are checked return SetupError before receiver or line is started, so the other
// outcomes always come from a job that ran.
Outcome RunCycle(const CycleSpec& spec) {
    sim::SimOptions options;
    options.protocol = spec.generation;
    options.burnRateKiBps = BURN_RATE_KIB_PER_S;
    options.faults = FaultsFor(spec);
    sim::StbSim receiver(options);
    if (!receiver.Open().empty()) {
        return Outcome::SetupError;
    }
    std::mt19937 random(spec.seed);
    // Between 0 and 1999 ms; drawn from the seed, so the same cycle gets the same moment again.
    const std::uint32_t cutAfterMs = random() % CUT_LATEST_MS;
    SoakRelay line(receiver.devicePath(), CutFor(spec.fault), cutAfterMs, spec.seed);
    if (!line.Open().empty()) {
        return Outcome::SetupError;
    }
    const Bytes before = receiver.Flash();
    const std::string tag = spec.workDir + "/cycle-" + std::to_string(getpid());

    JobState state;
    // The job opens the relay's device, not the receiver's, so the cut can be made between them.
    state.choices.portDevice = line.devicePath();
    JobControl control;
    SoakView view(control);
    Bytes image;
    const std::string output = tag + ".dump";
    if (spec.job == JobKind::Upgrade) {
        if (!ChooseUpgrade(spec, tag + ".abs", state, image)) {
            return Outcome::SetupError;
        }
    } else {
        const Bytes earlier(EARLIER_OUTPUT.begin(), EARLIER_OUTPUT.end());
        if (!WriteFile(output, earlier)) {
            return Outcome::SetupError;
        }
        state.choices.mode = JobKind::Dump;
        state.choices.image.filePath = output;
        DiscardingPrompt prompt;
        if (!PrepareDumpOutput(state.choices, prompt)) {
            return Outcome::SetupError;
        }
    }

    receiver.Start();
    line.Start();
    ReceiverSession session;
    control.BeginJob(session);
    const JobContext job{state, view, control, session};
    // Blocks until the job is over; 1 is success and every other value counts as a failure.
    const int result = spec.job == JobKind::Upgrade ? UpgradeJob(job) : DumpJob(job);
    // Taken down from the host's end to the receiver. The flash is read after the receiver has
    // stopped, so that it is the final state which is judged.
    session.port().Close();
    line.Stop();
    receiver.Stop();
    const Bytes flash = receiver.Flash();

    if (spec.job == JobKind::Upgrade) {
        std::remove((tag + ".abs").c_str());
        const Bytes planned = PlannedFlash(before, image, spec.upgrade);
        // A job that reports success with any other flash than the planned one is the worst
        // result, as the user would not learn of it.
        if (result == 1) {
            return flash == planned ? Outcome::Success : Outcome::SilentCorruption;
        }
        // A failed job may leave the flash untouched or already complete, for instance when the
        // burn was finished and only its last reply was lost. Anything between is FailedAltered.
        return flash == before || flash == planned ? Outcome::CleanFailure : Outcome::FailedAltered;
    }
    Bytes dumped;
    // Kept apart from the contents, so a missing file is not taken for an empty one: after success
    // it counts as SilentCorruption, after a failure as FailedAltered.
    const bool readable = ReadFile(output, dumped);
    std::remove(output.c_str());
    if (result == 1) {
        return readable && dumped == flash ? Outcome::Success : Outcome::SilentCorruption;
    }
    const Bytes earlier(EARLIER_OUTPUT.begin(), EARLIER_OUTPUT.end());
    return readable && dumped == earlier ? Outcome::CleanFailure : Outcome::FailedAltered;
}

}  // namespace stb::soak
