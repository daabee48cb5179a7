// The packet-protocol commands. Replies to bulk operations carry the sequence number of the
// command that opened them; lost or foreign replies are misses that cost a try, never the data.
#include "protocol/packet_commands.h"

#include <cstdio>
#include <cstring>

#include "common/big_endian.h"
#include "common/percent.h"
#include "protocol/burn_progress.h"
#include "protocol/command_callbacks.h"
#include "protocol/device_lost.h"
#include "protocol/packet_exchange.h"

namespace stb {
namespace {

constexpr int BULK_LOG_LEVEL = 2;
constexpr std::size_t COMMAND_BUFFER_SIZE = 256;
constexpr std::uint32_t VERSION_REPLY_MIN_LENGTH = 8;  // number, version word
constexpr std::uint32_t CHUNK_REPLY_MIN_LENGTH = 6;    // number, flash id, damage flag
constexpr std::uint32_t DUMP_ANNOUNCE_MIN_LENGTH = 8;  // number, dump length
constexpr std::size_t BURN_REPORT_KIND_OFFSET = 4;
constexpr std::size_t BURN_REPORT_DIGITS_OFFSET = 5;
constexpr std::uint8_t BURN_REPORT_PROGRESS = 'B';
constexpr std::uint8_t BURN_REPORT_FINISHED = 'F';
constexpr std::uint8_t BURN_REPORT_ERROR = 'E';

// Counts misses of a download or dump, into the session's misses as well, and writes its
// warning, dots and "OK"; also counts the passes in a row that moved nothing forward, which bound
// how long a gone receiver is asked.
class MissCounter {
  public:
    MissCounter(ReceiverSession& session, const char* warningFormat, std::uint32_t stallLimit)
        : session_(session),
          log_(session.log()),
          warningFormat_(warningFormat),
          stallLimit_(stallLimit) {}

    bool Stalled() const { return stalled_ >= stallLimit_; }
    bool Any() const { return misses_ > 0; }

    void Miss(std::uint32_t block) {
        session_.CountMiss();
        ++misses_;
        ++stalled_;
        if (misses_ == PKT_MISS_WARNING_COUNT) {
            log_.Line(BULK_LOG_LEVEL, warningFormat_, block);
        } else if (misses_ > PKT_MISS_WARNING_COUNT) {
            log_.Line(BULK_LOG_LEVEL, "%s", ".");
        }
    }

    // A reply of the right kind that still moved nothing (a status naming another block).
    void NoProgress() { ++stalled_; }
    void Progressed() { stalled_ = 0; }

    // A good reply ends a warned run of misses; fewer misses are kept.
    void Recovered() {
        if (misses_ >= PKT_MISS_WARNING_COUNT) {
            misses_ = 0;
            log_.Line(BULK_LOG_LEVEL, "%s", "OK");
        }
    }

  private:
    ReceiverSession& session_;
    const DiagnosticLog& log_;
    const char* warningFormat_;
    std::uint32_t stallLimit_;
    std::uint32_t misses_ = 0;
    std::uint32_t stalled_ = 0;
};

bool IsCurrentStatus(const PacketLink& link, const PacketRecord& reply) {
    return IsStatusReply(reply) && BelongsToCurrentCommand(link, reply);
}

// A receiver's failure report that carries no value is still a failure.
ResultCode FailureValue(const PacketRecord& reply) {
    const ResultCode value = StatusCode(reply);
    return value == RC_SUCCESS ? RC_PACKET_NOT_RECOGNIZED : value;
}

// What every pass of a transfer or dump checks before it sends: a device that has gone, a run of
// passes without progress, a cancel (which the receiver is told of); after a miss, the output
// queue is discarded so the next packet goes out whole.
ResultCode StartBulkPass(ReceiverSession& session, const MissCounter& misses,
                         const CancelCheck& cancel) {
    if (session.DeviceLost()) {
        return RC_DEVICE_LOST;
    }
    if (misses.Stalled()) {
        return RC_OVERRUN_RETRY;
    }
    if (CancelRequested(cancel)) {
        session.link().SendStatusPacket(STATUS_ABORT, 0);
        return RC_USER_CANCELED;
    }
    if (misses.Any()) {
        session.port().PurgeOutput();
    }
    return RC_SUCCESS;
}

}  // namespace

ResultCode PktQueryVersion(ReceiverSession& session, std::uint32_t& version) {
    std::uint8_t data[PACKET_DATA_CAPACITY] = {};
    std::uint32_t length = 0;
    if (const ResultCode rc =
            PktQuery(session, "version\r", PKT_VERSION_TIMEOUT_MS, nullptr, length, data);
        rc != RC_SUCCESS) {
        return DeviceLostOr(session, rc);
    }
    // A reply too short for the word still answered the query: its version counts as 0 rather
    // than failing the whole job (half a word is no version either).
    version = length < VERSION_REPLY_MIN_LENGTH ? 0 : LoadBe32(data + PACKET_NUMBER_SIZE);
    return RC_SUCCESS;
}

ResultCode PktQueryChunks(ReceiverSession& session, StbInfo& info) {
    std::uint8_t data[PACKET_DATA_CAPACITY] = {};
    std::uint32_t length = 0;
    if (const ResultCode rc =
            PktQuery(session, "chunk\r", PKT_CHUNK_TIMEOUT_MS, nullptr, length, data);
        rc != RC_SUCCESS) {
        return DeviceLostOr(session, rc);
    }
    if (length < CHUNK_REPLY_MIN_LENGTH) {
        return RC_PACKET_NOT_RECOGNIZED;
    }
    return ParseStbInfo(data + PACKET_NUMBER_SIZE, length - PACKET_NUMBER_SIZE, info);
}

ResultCode PktSetAddress(ReceiverSession& session, std::uint32_t address) {
    char command[COMMAND_BUFFER_SIZE];
    std::snprintf(command, sizeof command, "address %u\r", address);
    return DeviceLostOr(session, PktExecute(session, command, PKT_ADDRESS_TIMEOUT_MS, nullptr));
}

ResultCode PktMove(ReceiverSession& session, std::uint32_t chunkId, std::uint32_t span) {
    char command[COMMAND_BUFFER_SIZE];
    std::snprintf(command, sizeof command, "move %u %u\r", chunkId, span);
    return DeviceLostOr(session, PktExecute(session, command, PKT_MOVE_TIMEOUT_MS, nullptr));
}

ResultCode PktReboot(ReceiverSession& session) {
    return DeviceLostOr(session, PktExecute(session, "reboot\r", PKT_REBOOT_TIMEOUT_MS, nullptr));
}

ResultCode PktTransfer(ReceiverSession& session, const std::uint8_t* data, std::uint32_t length,
                       const ProgressCallback& progress, const CancelCheck& cancel) {
    char command[COMMAND_BUFFER_SIZE];
    std::snprintf(command, sizeof command, "transfer %d\r", static_cast<int>(length));
    if (const ResultCode rc = PktExecute(session, command, PKT_TRANSFER_TIMEOUT_MS, nullptr);
        rc != RC_SUCCESS || length == 0) {
        return DeviceLostOr(session, rc);
    }
    std::uint32_t block = 1;
    std::uint32_t acknowledged = 0;
    std::uint32_t blockSize = PKT_DOWNLOAD_BLOCK_SIZE;
    bool askOnly = false;
    MissCounter misses(session, "\r\n->Warning:download packet:%u Error! Retry.",
                       PKT_TRANSFER_STALL_LIMIT);
    while (acknowledged < length) {
        if (const ResultCode rc = StartBulkPass(session, misses, cancel); rc != RC_SUCCESS) {
            return rc;
        }
        if (acknowledged + PKT_DOWNLOAD_BLOCK_SIZE > length) {
            blockSize = length - acknowledged;
        }
        // After a lost reply the receiver is asked which block it holds before any data goes
        // again, so a block that did arrive is not written twice.
        const ResultCode sent =
            askOnly ? session.link().SendRequestPacket(block)
                    : session.link().SendDataPacket(block, data + acknowledged, blockSize);
        if (sent != RC_SUCCESS) {
            return DeviceLostOr(session, RC_SEND_PACKET_ERROR);
        }
        PacketRecord reply;
        if (session.link().ReceivePacket(reply, PKT_BLOCK_REPLY_TIMEOUT_MS) == RC_SUCCESS &&
            IsCurrentStatus(session.link(), reply)) {
            const std::uint8_t status = reply.data[0];
            const std::uint32_t value = StatusValue(reply);
            if (status == STATUS_OK) {
                askOnly = false;
                if (value == block) {
                    acknowledged += blockSize;
                    ++block;
                    misses.Progressed();
                    ReportProgress(progress, Percent(acknowledged, length));
                } else {
                    misses.NoProgress();
                }
                misses.Recovered();
                continue;
            }
            if (status == STATUS_EXECUTED) {
                ReportProgress(progress, FULL_PERCENT);
                return RC_SUCCESS;
            }
            if (status == STATUS_ERROR && value >= STB_CODE_BASE) {
                return StatusCode(reply);
            }
        }
        misses.Miss(block);
        askOnly = true;
    }
    return RC_SUCCESS;
}

ResultCode PktBurn(ReceiverSession& session, std::int32_t total, const ProgressCallback& progress,
                   BurnTally* tally) {
    if (const ResultCode rc = PktExecute(session, "burn\r", PKT_BURN_TIMEOUT_MS, nullptr);
        rc != RC_SUCCESS) {
        return DeviceLostOr(session, rc);
    }
    int misses = 0;
    while (misses < PKT_BURN_MISS_LIMIT) {
        PacketRecord reply;
        const bool received =
            session.link().ReceivePacket(reply, PKT_BURN_REPORT_TIMEOUT_MS) == RC_SUCCESS &&
            BelongsToCurrentCommand(session.link(), reply);
        if (received && IsStatusReply(reply)) {
            const std::uint8_t status = reply.data[0];
            if (status == STATUS_EXECUTED) {
                ReportProgress(progress, FULL_PERCENT);
                return RC_SUCCESS;
            }
            if (status == STATUS_ERROR) {
                return FailureValue(reply);
            }
            if (status == STATUS_PENDING) {
                misses = 0;
                continue;
            }
        } else if (received && reply.type == PACKET_DATA &&
                   reply.length > BURN_REPORT_KIND_OFFSET) {
            const std::uint8_t kind = reply.data[BURN_REPORT_KIND_OFFSET];
            if (kind == BURN_REPORT_PROGRESS) {
                const std::int32_t units =
                    ParseBurnDigits(reply.data + BURN_REPORT_DIGITS_OFFSET,
                                    reply.length - BURN_REPORT_DIGITS_OFFSET);
                if (tally != nullptr) {
                    tally->lastUnits = units;
                }
                ReportProgress(progress, BurnPercent(units, total));
                misses = 1;
                continue;
            }
            if (kind == BURN_REPORT_FINISHED) {
                ReportProgress(progress, FULL_PERCENT);
                return RC_SUCCESS;
            }
            if (kind == BURN_REPORT_ERROR) {
                return RC_BURN_ERROR;
            }
        }
        if (session.DeviceLost()) {
            return RC_DEVICE_LOST;
        }
        ++misses;
    }
    // The receiver has gone quiet: ask once more for the burn's status.
    const ResultCode rc = PktPoll(session, "burn\r", PKT_BURN_TIMEOUT_MS, nullptr);
    if (rc == RC_SUCCESS) {
        ReportProgress(progress, FULL_PERCENT);
    }
    return DeviceLostOr(session, rc);
}

ResultCode PktDump(ReceiverSession& session, std::uint8_t* buffer, std::uint32_t capacity,
                   std::int32_t& length, const ProgressCallback& progress,
                   const CancelCheck& cancel, std::uint32_t start, std::uint32_t size,
                   const DumpLengthCheck& lengthCheck) {
    char command[COMMAND_BUFFER_SIZE];
    std::snprintf(command, sizeof command, "dump %u %u\r", start, size);
    if (const ResultCode rc = PktExecute(session, command, PKT_DUMP_TIMEOUT_MS, nullptr);
        rc != RC_SUCCESS) {
        return DeviceLostOr(session, rc);
    }
    std::uint32_t expected = 0;
    std::uint32_t received = 0;
    MissCounter misses(session, "\r\n->Warning:dump packet:%u Error! Retry.", PKT_DUMP_STALL_LIMIT);
    length = PKT_PROVISIONAL_DUMP_LENGTH;
    while (static_cast<std::int64_t>(received) < length) {
        if (const ResultCode rc = StartBulkPass(session, misses, cancel); rc != RC_SUCCESS) {
            return rc;
        }
        if (session.link().SendRequestPacket(expected) != RC_SUCCESS) {
            return DeviceLostOr(session, RC_SEND_PACKET_ERROR);
        }
        PacketRecord reply;
        const bool ours =
            session.link().ReceivePacket(reply, PKT_DUMP_BLOCK_TIMEOUT_MS) == RC_SUCCESS &&
            BelongsToCurrentCommand(session.link(), reply);
        if (ours && IsStatusReply(reply)) {
            if (reply.data[0] == STATUS_ERROR) {
                return FailureValue(reply);
            }
            if (reply.data[0] == STATUS_EXECUTED) {
                return STB_NOT_DUMP_ALL;
            }
        } else if (ours && reply.type == PACKET_DATA && reply.length >= PACKET_NUMBER_SIZE) {
            const std::uint32_t number = LoadBe32(reply.data);
            if (expected == 0 && number == 0 && reply.length >= DUMP_ANNOUNCE_MIN_LENGTH) {
                const std::int32_t announced =
                    static_cast<std::int32_t>(LoadBe32(reply.data + PACKET_NUMBER_SIZE));
                // Kept even when refused, so that the caller can say what was announced.
                length = announced;
                if (announced == 0) {
                    return RC_GENERIC_ERROR;
                }
                if (announced < 0 || static_cast<std::uint32_t>(announced) > capacity ||
                    (lengthCheck && !lengthCheck(static_cast<std::uint32_t>(announced)))) {
                    return RC_DUMP_LENGTH_ERROR;
                }
                expected = 1;
                misses.Progressed();
                continue;
            }
            if (expected > 0 && number == expected) {
                const std::uint32_t count = reply.length - PACKET_NUMBER_SIZE;
                if (count > capacity - received) {
                    return RC_DUMP_LENGTH_ERROR;
                }
                std::memcpy(buffer + received, reply.data + PACKET_NUMBER_SIZE, count);
                received += count;
                ++expected;
                misses.Progressed();
                misses.Recovered();
                ReportProgress(progress, Percent(received, static_cast<std::uint64_t>(length)));
                continue;
            }
        }
        misses.Miss(expected);
    }
    return RC_SUCCESS;
}

}  // namespace stb
