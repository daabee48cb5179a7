// The echo generation's session: command lines echoed character by character, answered in raw
// bytes ("O" accepted, "E" refused), the CRC-checked download blocks, the burn's "B" reports and
// "F", and the dump driven by the host's "H" and its 9-byte answers.
//
// Choices of this receiver (the host only fixes what it sends and accepts):
// - "version -r" answers the marker 0xB722 (loader revision 0x22), the report length, the chunk
//   report and its CRC-32/MPEG-2.
// - A refused command (the packet generation's failure codes) is answered "E"; an unknown one too.
// - A download block whose bytes stop for 200 ms, or whose CRC is wrong, is answered "E"; a host
//   silent for 11 s ends the download without effect.
// - "dump S Z" with a range beyond the flash announces the length 0xFFFFFFFF (negative for the
//   host); a host that sends no "H", or no answer to a block, for 5 s ends the dump; a bad answer
//   repeats the block on the next "H"; an all-0xFF block goes as "BLANKPCK" and its CRC. A host
//   late with its answer is waited for as long as for its "H": a shorter wait would read the late
//   answer's bytes as requests and cut the dump.
// - Burn reports are "B", four digits of KiB burned, CR, LF, every 250 ms; then "F". With
//   --false-burn-end the run's first report begins with "F" instead, and the burn goes on.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/big_endian.h"
#include "common/crc32.h"
#include "sim/loader_session.h"
#include "sim/receiver_handshake.h"

namespace stb::sim {
namespace {

constexpr std::uint16_t VERSION_MARKER = 0xB722;
constexpr std::uint8_t ACCEPTED = 'O';
constexpr std::uint8_t REFUSED = 'E';
constexpr std::uint8_t NEXT_BLOCK = 'H';
constexpr std::uint8_t FINISHED = 'F';
constexpr char BLANK_MARK[] = "BLANKPCK";
constexpr std::uint32_t BLOCK_FIRST_BYTE_MS = 11000;
constexpr std::uint32_t BLOCK_GAP_MS = 200;
constexpr std::uint32_t DUMP_IDLE_MS = 5000;
constexpr std::size_t DUMP_ANSWER_BYTES = 9;
constexpr std::uint32_t DUMP_MIN_DATA_BLOCK = 12;  // the host reads 12 bytes before the rest
constexpr std::uint32_t REFUSED_DUMP_LENGTH = 0xFFFFFFFFu;
constexpr std::uint32_t MAX_REPORTED_KIB = 9999;
constexpr std::size_t WORD_BYTES = 4;                 // numbers and CRCs on the line
constexpr std::size_t VERSION_HEAD_BYTES = 4;         // marker and report length
constexpr std::size_t DUMP_ANSWER_COVERED_BYTES = 5;  // verdict and block number, under the CRC
constexpr std::size_t BURN_REPORT_BYTES = 7;          // "B", four digits, CR, LF

class EchoSession {
  public:
    explicit EchoSession(LoaderEnv& env) : env_(env), line_(env.line) {}

    SessionEnd Serve() {
        std::string text;
        while (ReadEchoedLine(line_, text)) {
            bool started = false;
            if (AnswerComtest(line_, text, Generation::Echo, started)) {
                if (started) {
                    env_.flash.ForgetLayout();
                }
                continue;
            }
            line_.trace().Line("CMD", text);
            if (Execute(CommandWords(text))) {
                return SessionEnd::Reboot;
            }
        }
        return SessionEnd::Stopped;
    }

  private:
    void Answer(std::uint8_t byte) { line_.Send({byte}); }
    void AnswerResult(ResultCode rc) { Answer(rc == RC_SUCCESS ? ACCEPTED : REFUSED); }

    // True for "reboot".
    bool Execute(const std::vector<std::string>& words) {
        const std::string verb = words.empty() ? "" : words[0];
        const std::size_t argc = words.size() - (words.empty() ? 0 : 1);
        if (verb == "version" && argc == 1 && words[1] == "-r") {
            SendVersionReport();
        } else if (verb == "address" && argc == 1 && ParseU32(words[1])) {
            AnswerResult(env_.flash.SetAddress(*ParseU32(words[1])));
        } else if (verb == "move" && argc == 2 && ParseU32(words[1]) && ParseU32(words[2])) {
            AnswerResult(env_.flash.Move(*ParseU32(words[1]), *ParseU32(words[2])));
        } else if (verb == "transferraw" && argc == 1 && ParseSigned(words[1])) {
            Transfer(*ParseSigned(words[1]));
        } else if (verb == "burn" && argc == 0) {
            Burn();
        } else if (verb == "dump" && argc == 2 && ParseU32(words[1]) && ParseU32(words[2])) {
            Dump(*ParseU32(words[1]), *ParseU32(words[2]));
        } else if (verb == "reboot" && argc == 0) {
            line_.trace().Line("NOTE", "reboot");
            return true;
        } else {
            Answer(REFUSED);
        }
        return false;
    }

    void SendVersionReport() {
        const auto report = env_.flash.ChunkReport();
        std::vector<std::uint8_t> reply(VERSION_HEAD_BYTES + report.size() + WORD_BYTES);
        StoreBe16(reply.data(), VERSION_MARKER);
        StoreBe16(reply.data() + 2, static_cast<std::uint16_t>(report.size()));
        std::copy(report.begin(), report.end(), reply.begin() + VERSION_HEAD_BYTES);
        StoreBe32(reply.data() + VERSION_HEAD_BYTES + report.size(),
                  Crc32Of(report.data(), report.size()));
        line_.Send(reply);
    }

    void Transfer(std::int64_t length) {
        const ResultCode rc = env_.flash.CheckTransfer(length);
        AnswerResult(rc);
        if (rc != RC_SUCCESS || length == 0) {
            return;
        }
        const auto total = static_cast<std::uint32_t>(length);
        std::vector<std::uint8_t> data;
        data.reserve(total);
        std::vector<std::uint8_t> block(LOADER_BLOCK_BYTES + WORD_BYTES);
        while (data.size() < total) {
            const std::size_t z = std::min<std::size_t>(LOADER_BLOCK_BYTES, total - data.size());
            std::uint8_t first = 0;
            if (!line_.Read(first, BLOCK_FIRST_BYTE_MS)) {
                line_.trace().Line("NOTE", "download abandoned");
                return;
            }
            block[0] = first;
            if (!line_.ReadBlock(block.data() + 1, z + WORD_BYTES - 1, BLOCK_GAP_MS,
                                 BLOCK_GAP_MS) ||
                Crc32Of(block.data(), z) != LoadBe32(block.data() + z)) {
                line_.trace().Line("NOTE", "download block bad");
                Answer(REFUSED);
                continue;
            }
            data.insert(data.end(), block.begin(), block.begin() + static_cast<long>(z));
            Answer(ACCEPTED);
        }
        env_.flash.Place(data.data(), data.size());
        line_.trace().Line("NOTE", "transfer of " + std::to_string(total) + " bytes complete");
    }

    void SendBurnReport(std::uint32_t kib) {
        char text[BURN_REPORT_BYTES + 1];
        std::snprintf(text, sizeof text, "B%04u\r\n", std::min(kib, MAX_REPORTED_KIB));
        if (env_.falseBurnEndDue) {
            env_.falseBurnEndDue = false;
            text[0] = FINISHED;
            line_.trace().Line("FAULT", "burn report 'B' sent as 'F'");
        }
        line_.Send(std::vector<std::uint8_t>(text, text + BURN_REPORT_BYTES));
    }

    void Burn() {
        const ResultCode rc = env_.flash.CheckBurn();
        AnswerResult(rc);
        if (rc != RC_SUCCESS) {
            return;
        }
        const std::uint32_t total = env_.flash.assembledBytes();
        const std::uint32_t durationMs = BurnDurationMs(env_.options, total);
        line_.trace().Line("NOTE", "burn of " + std::to_string(total) + " bytes");
        const auto start = std::chrono::steady_clock::now();
        for (std::uint32_t elapsedMs = 0; elapsedMs < durationMs && !line_.stopped();) {
            std::this_thread::sleep_for(std::chrono::milliseconds(
                std::min(BURN_REPORT_INTERVAL_MS, durationMs - elapsedMs)));
            elapsedMs =
                static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
            if (elapsedMs < durationMs) {
                SendBurnReport(static_cast<std::uint32_t>(std::uint64_t{total} * elapsedMs /
                                                          durationMs / 1024));
            }
        }
        env_.flash.Burn();
        env_.onBurned();
        SendBurnReport(total / 1024);
        Answer(FINISHED);
        line_.trace().Line("NOTE", "burn done");
    }

    void Dump(std::uint32_t start, std::uint32_t size) {
        DumpRange range{};
        std::uint8_t word[WORD_BYTES];
        if (CheckDumpRange(env_.flash, start, size, range) != RC_SUCCESS ||
            (range.size % LOADER_BLOCK_BYTES != 0 &&
             range.size % LOADER_BLOCK_BYTES < DUMP_MIN_DATA_BLOCK)) {
            StoreBe32(word, REFUSED_DUMP_LENGTH);
            line_.Send(std::vector<std::uint8_t>(word, word + WORD_BYTES));
            return;
        }
        StoreBe32(word, AnnouncedDumpLength(env_, range.size));
        line_.Send(std::vector<std::uint8_t>(word, word + WORD_BYTES));
        const auto image = env_.flash.Snapshot();
        const std::uint32_t blocks = (range.size + LOADER_BLOCK_BYTES - 1) / LOADER_BLOCK_BYTES;
        for (std::uint32_t k = 0; k < blocks;) {
            std::uint8_t request = 0;
            if (!line_.Read(request, DUMP_IDLE_MS)) {
                line_.trace().Line("NOTE", "dump abandoned");
                return;
            }
            if (request != NEXT_BLOCK) {
                line_.Unread(request);  // the host has moved on, perhaps to a new handshake
                line_.trace().Line("NOTE", "dump abandoned");
                return;
            }
            const std::uint32_t offset = k * LOADER_BLOCK_BYTES;
            const std::uint32_t n = std::min(LOADER_BLOCK_BYTES, range.size - offset);
            SendDumpBlock(k, image.data() + range.start + offset, n);
            std::uint8_t answer[DUMP_ANSWER_BYTES];
            if (!line_.ReadBlock(answer, sizeof answer, DUMP_IDLE_MS, BLOCK_GAP_MS)) {
                line_.trace().Line("NOTE", "dump abandoned");
                return;
            }
            if (answer[0] == ACCEPTED && LoadBe32(answer + 1) == k &&
                Crc32Of(answer, DUMP_ANSWER_COVERED_BYTES) ==
                    LoadBe32(answer + DUMP_ANSWER_COVERED_BYTES)) {
                ++k;
            }
        }
    }

    void SendDumpBlock(std::uint32_t k, const std::uint8_t* bytes, std::uint32_t n) {
        // An all-0xFF block travels as the blank mark alone, with the mark's own CRC.
        const bool blank = std::all_of(bytes, bytes + n, [](std::uint8_t b) { return b == 0xFF; });
        const auto* body = blank ? reinterpret_cast<const std::uint8_t*>(BLANK_MARK) : bytes;
        const std::size_t bodyLength = blank ? std::strlen(BLANK_MARK) : n;
        std::vector<std::uint8_t> out(2 * WORD_BYTES + bodyLength + WORD_BYTES);
        StoreBe32(out.data(), k);
        StoreBe32(out.data() + WORD_BYTES, n);
        std::copy(body, body + bodyLength, out.begin() + 2 * WORD_BYTES);
        StoreBe32(out.data() + 2 * WORD_BYTES + bodyLength, Crc32Of(body, bodyLength));
        line_.Send(out);
    }

    LoaderEnv& env_;
    SimLine& line_;
};

}  // namespace

SessionEnd ServeEchoSession(LoaderEnv& env) {
    EchoSession session(env);
    return session.Serve();
}

}  // namespace stb::sim
