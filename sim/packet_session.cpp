// The packet generation's session: command frames answered by status or data frames, the
// numbered download blocks, the burn with its progress reports, and the dump on request.
//
// Choices of this receiver (the host only fixes what it sends and accepts):
// - A command frame carrying the sequence number and text of the last command is a retry: the
//   last reply goes out again and the command is not carried out twice ("burn" answers by its
//   state: status 2 while burning, 3 when done).
// - Replies carry the sequence number and retry count of the frame they answer.
// - A download block with a good header and a bad data CRC is answered at once with status 0
//   naming the last block held, so the host sends it again; a frame with a bad header is dropped.
// - A request for block k is answered with status 0 naming k when k is held, else the last block
//   held; the data reach the layout only once the whole transfer has arrived.
// - Burn progress is a data frame numbered 0: "B" and four digits of KiB burned, every 250 ms.
// - Dump blocks are 1024 bytes; an all-0xFF block goes as a blank data frame; a request past
//   the last block is answered with status 3.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "common/big_endian.h"
#include "common/crc32.h"
#include "sim/loader_session.h"
#include "sim/receiver_handshake.h"
#include "sim/sim_frame.h"

namespace stb::sim {
namespace {

// Reads frames off the line one at a time and answers each according to the command, transfer or
// dump in progress. Serve takes an event from NextFrame and hands it to OnFrame, OnBadData or
// Reset; commands go through OnCommand to the flash model, while mode_ decides what data and
// request frames mean. Download blocks gather in transferData_ and reach the flash model in one
// piece. A burn stays inside Burn until it is done, reading the line itself meanwhile. Replies to
// commands are kept in lastReply_ for retries; replies to blocks are not.
constexpr std::uint32_t PACKET_LOADER_VERSION = 0x00030001;  // the "version" reply's word
// Also the longest idle wait before Serve looks at stopped() again, and before Burn looks at its
// clock.
constexpr std::uint32_t HUNT_SLICE_MS = 50;
constexpr std::uint32_t FRAME_GAP_MS = 100;  // longest pause inside one host frame
// A fifth digit would not fit the report's fixed width.
constexpr std::uint32_t MAX_REPORTED_KIB = 9999;
constexpr std::size_t BURN_REPORT_CHARS = 5;  // "B" and four digits

// Transfer outlasts the last block, so that repeated blocks and requests still get their answer
// until the next command.
enum class Mode { Idle, Transfer, Dump };

// None covers silence as well as dropped input. BadData means the header was good, so type,
// sequence and retry count can be used for an answer.
enum class Event { None, Frame, BadData, Handshake };

class PacketSession {
  public:
    explicit PacketSession(LoaderEnv& env) : env_(env), line_(env.line) {}

    SessionEnd Serve() {
        while (!line_.stopped()) {
            SimFrame frame;
            switch (NextFrame(frame)) {
                case Event::None:
                    break;
                case Event::Handshake:
                    Reset();
                    break;
                case Event::BadData:
                    OnBadData(frame);
                    break;
                case Event::Frame:
                    if (OnFrame(frame)) {
                        return SessionEnd::Reboot;
                    }
                    break;
            }
        }
        return SessionEnd::Stopped;
    }

  private:
    // Forgetting the last command matters because a new session may reuse its sequence number and
    // text, which would pass for a retry. The flash contents stay; only the unburnt layout goes.
    void Reset() {
        mode_ = Mode::Idle;
        haveLast_ = false;
        burnDone_ = false;
        env_.flash.ForgetLayout();
    }

    Event NextFrame(SimFrame& frame) {
        std::uint8_t b = 0;
        if (!line_.Read(b, HUNT_SLICE_MS)) {
            return Event::None;
        }
        bool started = false;
        // The handshake gets the first look at each byte. When it takes the byte, the frame hunt
        // does not see it, and started tells whether a new session begins.
        if (TryComtestInFrameHunt(line_, b, started)) {
            return started ? Event::Handshake : Event::None;
        }
        if (b != 'H') {
            return Event::None;
        }
        // In "HEHEAD" the second H arrives where A is expected. Putting it back lets the next call
        // start on it and find the whole tag.
        for (char expected : {'E', 'A', 'D'}) {
            if (!line_.Read(b, FRAME_GAP_MS)) {
                return Event::None;
            }
            if (b != static_cast<std::uint8_t>(expected)) {
                line_.Unread(b);  // may begin the next tag
                return Event::None;
            }
        }
        std::uint8_t header[FRAME_HEADER_BYTES - FRAME_TAG_BYTES];
        std::uint32_t length = 0;
        if (!line_.ReadBlock(header, sizeof header, FRAME_GAP_MS, FRAME_GAP_MS)) {
            return Event::None;
        }
        if (!ParseHeaderAfterTag(header, frame, length)) {
            line_.trace().Line("NOTE", "frame header CRC wrong; dropped");
            return Event::None;
        }
        // Checked before the buffer is allocated and before waiting for the data, so an oversized
        // length costs neither.
        if (length > FRAME_MAX_DATA) {
            line_.trace().Line("NOTE", "frame length " + std::to_string(length) + " refused");
            return Event::None;
        }
        std::vector<std::uint8_t> body(length + FRAME_CRC_BYTES);
        if (!line_.ReadBlock(body.data(), body.size(), FRAME_GAP_MS, FRAME_GAP_MS)) {
            line_.trace().Line("NOTE", "frame data incomplete; dropped");
            return Event::None;
        }
        // The CRC follows the data in the same buffer and must be read before the resize cuts it
        // off.
        const std::uint32_t crc = LoadBe32(body.data() + length);
        body.resize(length);
        // Filled in before the CRC check, so a BadData frame carries its doubtful data too;
        // OnBadData uses only the header fields.
        frame.data = std::move(body);
        if (Crc32Of(frame.data.data(), length) != crc) {
            line_.trace().Line("NOTE", "frame data CRC wrong");
            return Event::BadData;
        }
        return Event::Frame;
    }

    // For answers to commands only. Block answers use StatusFrame and Send directly, because
    // storing them here would make a retried command hear a block's answer.
    void SendStatus(const SimFrame& to, std::uint8_t status, std::uint32_t value) {
        lastReply_ = StatusFrame(to, status, value);
        line_.Send(lastReply_);
    }

    // The data are one status byte and a big-endian 32-bit value, which is a result code or a
    // block number depending on what is answered.
    std::vector<std::uint8_t> StatusFrame(const SimFrame& to, std::uint8_t status,
                                          std::uint32_t value) const {
        SimFrame reply{FRAME_STATUS, to.sequence, to.retry,
                       std::vector<std::uint8_t>(STATUS_DATA_BYTES)};
        reply.data[0] = status;
        StoreBe32(reply.data.data() + 1, value);
        return BuildFrame(reply);
    }

    std::vector<std::uint8_t> DataFrame(const SimFrame& to, std::uint32_t number,
                                        const std::uint8_t* payload, std::size_t count) const {
        // Sized once: GCC's -O3 takes a growing insert after the number for a write past it.
        SimFrame reply{FRAME_DATA, to.sequence, to.retry,
                       std::vector<std::uint8_t>(FRAME_NUMBER_BYTES + count)};
        StoreBe32(reply.data.data(), number);
        std::copy_n(payload, count, reply.data.begin() + FRAME_NUMBER_BYTES);
        return BuildFrame(reply);
    }

    // The failure code travels as the value, so the host learns the reason along with the refusal.
    void SendResult(const SimFrame& to, ResultCode rc) {
        SendStatus(to, rc == RC_SUCCESS ? REPLY_OK : REPLY_ERROR, rc);
    }

    // True when the frame was "reboot".
    bool OnFrame(const SimFrame& frame) {
        switch (frame.type) {
            case FRAME_COMMAND:
                return OnCommand(frame);
            case FRAME_DATA:
                if (mode_ == Mode::Transfer) {
                    OnDownloadBlock(frame);
                }
                return false;
            case FRAME_REQUEST:
                OnRequest(frame);
                return false;
            case FRAME_STATUS:
                // An abort ends the transfer or dump but keeps the address and whatever is already
                // assembled in the flash model.
                if (!frame.data.empty() && frame.data[0] == HOST_ABORT && mode_ != Mode::Idle) {
                    line_.trace().Line("NOTE", "host aborted");
                    mode_ = Mode::Idle;
                }
                return false;
            default:
                return false;
        }
    }

    void OnBadData(const SimFrame& frame) {
        if (frame.type == FRAME_DATA && mode_ == Mode::Transfer) {
            // With blocks 1 and 2 held, a damaged block 3 is answered with 2; before any block has
            // arrived the answer is 0.
            line_.Send(StatusFrame(frame, REPLY_OK, nextBlock_ - 1));
        }
    }

    bool OnCommand(const SimFrame& frame) {
        std::string text(frame.data.begin(), frame.data.end());
        std::string shown = text;
        if (!shown.empty() && shown.back() == '\r') {
            shown.pop_back();
        }
        line_.trace().Line("CMD", shown);
        // Both must match, as a new command could carry an old number. The check comes before
        // mode_ is reset, so a repeated "transfer" does not end the transfer it started.
        if (haveLast_ && frame.sequence == lastSequence_ && text == lastText_) {
            line_.trace().Line("NOTE", "retry of the last command");
            // Set only for a burn that was accepted; a refused one repeats its stored refusal like
            // any other command.
            if (lastWasBurn_) {
                line_.Send(StatusFrame(frame, burnDone_ ? REPLY_EXECUTED : REPLY_PENDING, 0));
            } else {
                line_.Send(lastReply_);
            }
            return false;
        }
        // Remembered before the command is examined, so a malformed one also gets its same refusal
        // again on a retry.
        haveLast_ = true;
        lastSequence_ = frame.sequence;
        lastText_ = text;
        lastWasBurn_ = false;
        mode_ = Mode::Idle;  // a new command ends any unfinished transfer or dump
        if (text.empty() || text.back() != '\r') {
            SendResult(frame, STB_PARAMETER_ERROR);
            return false;
        }
        const auto words = CommandWords(shown);
        const std::string verb = words.empty() ? "" : words[0];
        // Counts the words after the verb. A blank line leaves an empty verb, matches no command
        // and ends in the parameter error.
        const std::size_t argc = words.size() - (words.empty() ? 0 : 1);
        if (verb == "version" && argc == 0) {
            std::uint8_t word[4];
            StoreBe32(word, PACKET_LOADER_VERSION);
            lastReply_ = DataFrame(frame, 0, word, sizeof word);
            line_.Send(lastReply_);
        } else if (verb == "chunk" && argc == 0) {
            const auto report = env_.flash.ChunkReport();
            lastReply_ = DataFrame(frame, 0, report.data(), report.size());
            line_.Send(lastReply_);
        } else if (verb == "address" && argc == 1 && ParseU32(words[1])) {
            // The condition has already parsed the number, so the optional holds a value here. An
            // unreadable number falls through to the last branch instead.
            SendResult(frame, env_.flash.SetAddress(*ParseU32(words[1])));
        } else if (verb == "move" && argc == 2 && ParseU32(words[1]) && ParseU32(words[2])) {
            SendResult(frame, env_.flash.Move(*ParseU32(words[1]), *ParseU32(words[2])));
        } else if (verb == "transfer" && argc == 1 && ParseSigned(words[1])) {
            StartTransfer(frame, *ParseSigned(words[1]));
        } else if (verb == "burn" && argc == 0) {
            Burn(frame);
        } else if (verb == "dump" && argc == 2 && ParseU32(words[1]) && ParseU32(words[2])) {
            StartDump(frame, *ParseU32(words[1]), *ParseU32(words[2]));
        } else if (verb == "reboot" && argc == 0) {
            // The answer goes out before the session ends, since nothing is sent after the return.
            SendResult(frame, RC_SUCCESS);
            line_.trace().Line("NOTE", "reboot");
            return true;
        } else {
            SendResult(frame, STB_PARAMETER_ERROR);
        }
        return false;
    }

    void StartTransfer(const SimFrame& frame, std::int64_t length) {
        const ResultCode rc = env_.flash.CheckTransfer(length);
        SendResult(frame, rc);
        // A length of 0 is accepted but expects no blocks, so the mode stays Idle.
        if (rc != RC_SUCCESS || length == 0) {
            return;
        }
        mode_ = Mode::Transfer;
        // Nothing is lost in the cast: CheckTransfer has bounded the length by the 32-bit RAM
        // size.
        transferTotal_ = static_cast<std::uint32_t>(length);
        transferData_.clear();
        transferData_.reserve(transferTotal_);
        nextBlock_ = 1;
    }

    void OnDownloadBlock(const SimFrame& frame) {
        if (frame.data.size() < FRAME_NUMBER_BYTES) {
            return;
        }
        const std::uint32_t number = LoadBe32(frame.data.data());
        // While block 4 is due, a repeated 2 is answered with 2 and an early 6 with 3, and neither
        // is stored. Once the total is reached, any further block is only answered, so the data
        // cannot be placed twice.
        if (number != nextBlock_ || transferData_.size() == transferTotal_) {
            line_.Send(StatusFrame(frame, REPLY_OK, number < nextBlock_ ? number : nextBlock_ - 1));
            return;
        }
        const std::size_t payload = frame.data.size() - FRAME_NUMBER_BYTES;
        // A block without data or beyond the announced total ends the transfer. The layout is
        // unchanged, as nothing has been placed yet.
        if (payload == 0 || transferData_.size() + payload > transferTotal_) {
            line_.Send(StatusFrame(frame, REPLY_ERROR, STB_PARAMETER_ERROR));
            mode_ = Mode::Idle;
            return;
        }
        transferData_.insert(transferData_.end(), frame.data.begin() + FRAME_NUMBER_BYTES,
                             frame.data.end());
        ++nextBlock_;
        if (transferData_.size() == transferTotal_) {
            // Room was checked for the whole length in StartTransfer, and no other command can
            // have changed the layout since, because a new command ends the transfer.
            env_.flash.Place(transferData_.data(), transferData_.size());
            line_.trace().Line("NOTE",
                               "transfer of " + std::to_string(transferTotal_) + " bytes complete");
        }
        line_.Send(StatusFrame(frame, REPLY_OK, number));
    }

    void OnRequest(const SimFrame& frame) {
        if (frame.data.size() != FRAME_NUMBER_BYTES) {
            return;
        }
        const std::uint32_t number = LoadBe32(frame.data.data());
        if (mode_ == Mode::Transfer) {
            line_.Send(StatusFrame(frame, REPLY_OK, number < nextBlock_ ? number : nextBlock_ - 1));
        } else if (mode_ == Mode::Dump) {
            SendDumpBlock(frame, number);
        }
    }

    void StartDump(const SimFrame& frame, std::uint32_t start, std::uint32_t size) {
        // dump_ is filled only when the range is accepted, with size 0 already replaced by the
        // real byte count.
        const ResultCode rc = CheckDumpRange(env_.flash, start, size, dump_);
        SendResult(frame, rc);
        if (rc == RC_SUCCESS) {
            mode_ = Mode::Dump;
            // Every block of the dump is cut from this one copy, so retries of a block give the
            // same bytes.
            dumpImage_ = env_.flash.Snapshot();
        }
    }

    void SendDumpBlock(const SimFrame& frame, std::uint32_t number) {
        // Block 0 is the announced length. A false announcement changes this answer alone, as the
        // blocks below go by dump_.size.
        if (number == 0) {
            std::uint8_t length[4];
            StoreBe32(length, AnnouncedDumpLength(env_, dump_.size));
            line_.Send(DataFrame(frame, 0, length, sizeof length));
            return;
        }
        // Data blocks count from 1, so block 3 starts at 2048. The product needs 64 bits because
        // the host may ask for any 32-bit number.
        const std::uint64_t from = std::uint64_t{number - 1} * LOADER_BLOCK_BYTES;
        if (from >= dump_.size) {
            line_.Send(StatusFrame(frame, REPLY_EXECUTED, 0));
            return;
        }
        // In a dump of 2500 bytes, block 3 holds the last 452; block 4 would start at 3072 and is
        // answered as past the end.
        const auto count = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(LOADER_BLOCK_BYTES, dump_.size - from));
        const std::uint8_t* block = dumpImage_.data() + dump_.start + from;
        if (std::all_of(block, block + count, [](std::uint8_t b) { return b == 0xFF; })) {
            line_.Send(BuildBlankDataFrame(frame.sequence, frame.retry, number, count));
        } else {
            line_.Send(DataFrame(frame, number, block, count));
        }
    }

    void SendBurnReport(const SimFrame& to, std::uint32_t kib) {
        char text[BURN_REPORT_CHARS + 1];
        // 300 KiB gives "B0300". The buffer has one more byte for the terminating zero, which is
        // not sent.
        std::snprintf(text, sizeof text, "B%04u", std::min(kib, MAX_REPORTED_KIB));
        line_.Send(
            DataFrame(to, 0, reinterpret_cast<const std::uint8_t*>(text), BURN_REPORT_CHARS));
    }

    // The host hears at once whether the burn is accepted, and the wait for the configured
    // duration follows. The flash itself changes only at the end of that wait, in one step.
    void Burn(const SimFrame& frame) {
        const ResultCode rc = env_.flash.CheckBurn();
        SendResult(frame, rc);
        if (rc != RC_SUCCESS) {
            return;
        }
        lastWasBurn_ = true;
        burnDone_ = false;
        // Taken now, because the flash model drops its layout when it burns and the final report
        // still needs the count.
        const std::uint32_t total = env_.flash.assembledBytes();
        const std::uint32_t durationMs = BurnDurationMs(env_.options, total);
        line_.trace().Line("NOTE", "burn of " + std::to_string(total) + " bytes");
        const auto start = std::chrono::steady_clock::now();
        auto nextReport = start + std::chrono::milliseconds(BURN_REPORT_INTERVAL_MS);
        for (;;) {
            const auto elapsedMs =
                static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
            // A duration of 0 leaves on the first pass, so the division by durationMs below never
            // meets a zero. A stopped line ends only the waiting; the burn is still carried out.
            if (elapsedMs >= durationMs || line_.stopped()) {
                break;
            }
            if (std::chrono::steady_clock::now() >= nextReport) {
                // For 1 MiB at 64 KiB/s the duration is 16000 ms, so at 250 ms this gives 1048576
                // * 250 / 16000 / 1024 = 16 KiB.
                SendBurnReport(frame, static_cast<std::uint32_t>(std::uint64_t{total} * elapsedMs /
                                                                 durationMs / 1024));
                // Counted from the time the report was due, not from now, so delays in the loop do
                // not add up.
                nextReport += std::chrono::milliseconds(BURN_REPORT_INTERVAL_MS);
            }
            // Its wait for a byte, up to 50 ms, is also what keeps this loop from spinning.
            AnswerWhileBurning(frame);
        }
        env_.flash.Burn();
        // Runs after the flash holds the new data, so the callback sees the finished burn. It must
        // be set, since calling an empty std::function throws.
        env_.onBurned();
        // From here on a retried "burn" is answered as executed instead of pending.
        burnDone_ = true;
        SendBurnReport(frame, total / 1024);
        if (env_.options.burnEnd == BurnEnd::Status3) {
            line_.Send(StatusFrame(frame, REPLY_EXECUTED, 0));
        } else {
            const std::uint8_t finished = 'F';
            line_.Send(DataFrame(frame, 0, &finished, 1));
        }
        line_.trace().Line("NOTE", "burn done");
    }

    // A host that has heard nothing for a while sends "burn" again; it hears that work goes on.
    void AnswerWhileBurning(const SimFrame& burn) {
        SimFrame frame;
        // Other input read during a burn is dropped here. Even a handshake does not reset the
        // session, so the layout being burnt stays as it is.
        if (NextFrame(frame) != Event::Frame || frame.type != FRAME_COMMAND) {
            return;
        }
        const std::string text(frame.data.begin(), frame.data.end());
        if (frame.sequence == burn.sequence && text == lastText_) {
            line_.Send(StatusFrame(frame, REPLY_PENDING, 0));
        }
    }

    LoaderEnv& env_;
    SimLine& line_;
    Mode mode_ = Mode::Idle;
    bool haveLast_ = false;
    std::uint32_t lastSequence_ = 0;
    std::string lastText_;
    // The complete frame as sent, repeated byte for byte when the command is retried.
    std::vector<std::uint8_t> lastReply_;
    bool lastWasBurn_ = false;
    bool burnDone_ = false;
    std::uint32_t transferTotal_ = 0;
    std::vector<std::uint8_t> transferData_;
    // The block expected next, counted from 1, so nextBlock_ - 1 is the last one held and 0 means
    // none.
    std::uint32_t nextBlock_ = 1;
    DumpRange dump_{};
    std::vector<std::uint8_t> dumpImage_;
};

}  // namespace

// Each call starts with fresh session state, so no retry or transfer carries over from an earlier
// session; the flash model lives in env and does.
SessionEnd ServePacketSession(LoaderEnv& env) {
    PacketSession session(env);
    return session.Serve();
}

}  // namespace stb::sim
