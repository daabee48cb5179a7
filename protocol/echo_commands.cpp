// The echo-protocol commands. Each starts with a pause, a purge and the echoed command line; the
// receiver then answers in raw bytes whose lengths are checked before anything is read.
#include "protocol/echo_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/big_endian.h"
#include "common/clock.h"
#include "common/crc32.h"
#include "common/percent.h"
#include "protocol/burn_progress.h"
#include "protocol/command_callbacks.h"
#include "protocol/device_lost.h"
#include "protocol/echo_replies.h"

namespace stb {
namespace {

constexpr std::size_t COMMAND_BUFFER_SIZE = 256;
constexpr int CRC_SIZE = 4;
constexpr int WORD_SIZE = 2;
constexpr int NUMBER_SIZE = 4;
constexpr int BURN_REPORT_TAIL_SIZE = 6;  // four digits and an end
constexpr int BURN_ERROR_TAIL_SIZE = 8;

ResultCode SendEchoed(SerialPort& port, const char* command) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(command);
    const int size = static_cast<int>(std::strlen(command));
    return WriteEchoed(port, bytes, size, ECHO_CHAR_TIMEOUT_MS) == RC_SUCCESS
               ? RC_SUCCESS
               : RC_SEND_COMMAND_ERROR;
}

ResultCode CommandStart(ReceiverSession& session, const char* command) {
    SleepMs(ECHO_COMMAND_PAUSE_MS);
    session.port().Purge();
    return DeviceLostOr(session, SendEchoed(session.port(), command));
}

// A command answered by one acknowledgement byte.
ResultCode CommandAcknowledged(ReceiverSession& session, const char* command,
                               std::uint32_t timeoutMs) {
    if (const ResultCode rc = CommandStart(session, command); rc != RC_SUCCESS) {
        return rc;
    }
    std::uint8_t ack = 0;
    if (!session.port().ReadExact(&ack, 1, timeoutMs)) {
        return DeviceLostOr(session, RC_READ_TIMEOUT);
    }
    return ack == ECHO_OK ? RC_SUCCESS : RC_TARGET_RETURN_ERROR;
}

bool WriteAll(SerialPort& port, const std::uint8_t* bytes, int count) {
    return port.Write(bytes, count) == count;
}

// Gathers one dump block from the line (number, length, then the body and CRC or the blank
// head) and judges it with the plain-buffer parser. Number and length must arrive (else
// RC_READ_TIMEOUT) and fit (else RC_DUMP_LENGTH_ERROR); a body or CRC that does not arrive only
// makes the block bad.
ResultCode ReadDumpBlock(SerialPort& port, std::uint32_t capacity, EchoDumpBlock& block) {
    constexpr int BLOCK_FIELDS_SIZE = 2 * NUMBER_SIZE;
    std::uint8_t raw[BLOCK_FIELDS_SIZE + ECHO_DUMP_BLOCK_CAPACITY + CRC_SIZE] = {};
    if (!port.ReadExact(raw, NUMBER_SIZE, ECHO_DUMP_FIELD_TIMEOUT_MS) ||
        !port.ReadExact(raw + NUMBER_SIZE, NUMBER_SIZE, ECHO_DUMP_FIELD_TIMEOUT_MS)) {
        return RC_READ_TIMEOUT;
    }
    const std::uint32_t length = LoadBe32(raw + NUMBER_SIZE);
    if (const ResultCode rc = CheckEchoDumpBlock(LoadBe32(raw), length, capacity);
        rc != RC_SUCCESS) {
        return rc;
    }
    std::uint8_t* head = raw + BLOCK_FIELDS_SIZE;
    int size = BLOCK_FIELDS_SIZE;
    if (port.ReadExact(head, ECHO_DUMP_BLOCK_HEAD_SIZE, ECHO_DUMP_FIELD_TIMEOUT_MS)) {
        size += ECHO_DUMP_BLOCK_HEAD_SIZE;
        const int rest = static_cast<int>(length - ECHO_DUMP_BLOCK_HEAD_SIZE);
        if (!HasBlankMarker(head) && port.ReadExact(raw + size, rest, ECHO_DUMP_REST_TIMEOUT_MS)) {
            size += rest;
            if (port.ReadExact(raw + size, CRC_SIZE, ECHO_DUMP_FIELD_TIMEOUT_MS)) {
                size += CRC_SIZE;
            }
        }
    }
    if (ParseEchoDumpBlock(raw, static_cast<std::size_t>(size), capacity, block) != RC_SUCCESS) {
        block.good = false;  // cut short: answered "E" and asked for again
    }
    return RC_SUCCESS;
}

// The length of block number of a dump of length bytes: 1024, less for the last one, 0 for a
// block beyond the end.
std::uint32_t ExpectedBlockLength(std::uint32_t number, std::int64_t length) {
    const std::int64_t from = std::int64_t{number} * ECHO_DUMP_BLOCK_STRIDE;
    if (from >= length) {
        return 0;
    }
    return static_cast<std::uint32_t>(
        std::min<std::int64_t>(ECHO_DUMP_BLOCK_STRIDE, length - from));
}

enum class BurnByte { Going, Finished };

// One byte of a running burn and what follows it: a report is read and told, the end byte ends
// it, an error byte fails it; any other byte is ignored.
ResultCode TakeBurnByte(ReceiverSession& session, std::uint8_t report, std::int32_t total,
                        const ProgressCallback& progress, BurnTally* tally, BurnByte& state) {
    state = BurnByte::Going;
    if (report == ECHO_BURN_PROGRESS) {
        std::uint8_t tail[BURN_REPORT_TAIL_SIZE];
        if (!session.port().ReadExact(tail, BURN_REPORT_TAIL_SIZE, ECHO_BURN_TAIL_TIMEOUT_MS)) {
            return DeviceLostOr(session, RC_READ_TIMEOUT);
        }
        const std::int32_t units = ParseBurnDigits(tail, BURN_DIGIT_COUNT);
        if (tally != nullptr) {
            tally->lastUnits = units;
        }
        ReportProgress(progress, BurnPercent(units, total));
    } else if (report == ECHO_BURN_FINISHED) {
        ReportProgress(progress, FULL_PERCENT);
        state = BurnByte::Finished;
    } else if (report == ECHO_BAD) {
        std::uint8_t tail[BURN_ERROR_TAIL_SIZE];
        return session.port().ReadExact(tail, BURN_ERROR_TAIL_SIZE, ECHO_BURN_TAIL_TIMEOUT_MS)
                   ? RC_BURN_ERROR
                   : DeviceLostOr(session, RC_READ_TIMEOUT);
    }
    return RC_SUCCESS;
}

}  // namespace

ResultCode EchoQueryInfo(ReceiverSession& session, std::uint32_t& revision, StbInfo& info) {
    if (const ResultCode rc = CommandStart(session, "version -r\r"); rc != RC_SUCCESS) {
        return rc;
    }
    // The reply is gathered whole (length words, report, CRC) and judged by the plain-buffer
    // parser; only the length is checked first, so the report cannot overrun its buffer.
    std::uint8_t reply[2 * WORD_SIZE + ECHO_REPORT_CAPACITY + CRC_SIZE] = {};
    int size = WORD_SIZE;
    if (!session.port().ReadExact(reply, WORD_SIZE, ECHO_REPORT_WORD_TIMEOUT_MS)) {
        return DeviceLostOr(session, RC_READ_TIMEOUT);
    }
    if (IsRevisionMarker(LoadBe16(reply))) {
        if (!session.port().ReadExact(reply + size, WORD_SIZE,
                                      ECHO_REPORT_MARKED_WORD_TIMEOUT_MS)) {
            return DeviceLostOr(session, RC_READ_TIMEOUT);
        }
        size += WORD_SIZE;
    }
    const std::uint32_t length = LoadBe16(reply + size - WORD_SIZE);
    if (const ResultCode rc = CheckEchoReportLength(length); rc != RC_SUCCESS) {
        return rc;
    }
    if (!session.port().ReadExact(reply + size, static_cast<int>(length),
                                  ECHO_REPORT_BODY_TIMEOUT_MS) ||
        !session.port().ReadExact(reply + size + length, CRC_SIZE, ECHO_REPORT_CRC_TIMEOUT_MS)) {
        return DeviceLostOr(session, RC_READ_TIMEOUT);
    }
    size += static_cast<int>(length) + CRC_SIZE;
    return ParseEchoInfoReply(reply, static_cast<std::size_t>(size), revision, info);
}

ResultCode EchoSetAddress(ReceiverSession& session, std::uint32_t address) {
    char command[COMMAND_BUFFER_SIZE];
    std::snprintf(command, sizeof command, "address %u\r", address);
    return CommandAcknowledged(session, command, ECHO_ACK_TIMEOUT_MS);
}

ResultCode EchoMove(ReceiverSession& session, std::uint32_t chunkId, std::uint32_t span) {
    char command[COMMAND_BUFFER_SIZE];
    std::snprintf(command, sizeof command, "move %u %u\r", chunkId, span);
    return CommandAcknowledged(session, command, ECHO_MOVE_ACK_TIMEOUT_MS);
}

ResultCode EchoTransferRaw(ReceiverSession& session, const std::uint8_t* data, std::int32_t length,
                           const ProgressCallback& progress, const CancelCheck& cancel) {
    char command[COMMAND_BUFFER_SIZE];
    std::snprintf(command, sizeof command, "transferraw %d\r", length);
    if (const ResultCode rc = CommandAcknowledged(session, command, ECHO_ACK_TIMEOUT_MS);
        rc != RC_SUCCESS || length <= 0) {
        return rc;
    }
    std::int32_t sent = 0;
    int refusals = 0;
    int blockSize = ECHO_DOWNLOAD_BLOCK_SIZE;
    while (sent < length) {
        if (session.DeviceLost()) {
            return RC_DEVICE_LOST;
        }
        if (refusals >= ECHO_REFUSAL_LIMIT) {
            return RC_OVERRUN_RETRY;
        }
        if (CancelRequested(cancel)) {
            return RC_USER_CANCELED;
        }
        if (sent + ECHO_DOWNLOAD_BLOCK_SIZE > length) {
            blockSize = length - sent;
        }
        // The block and its CRC go in one write: a host that is woken late between two writes
        // would leave a pause inside the block, which the receiver takes for its end.
        std::uint8_t framed[ECHO_DOWNLOAD_BLOCK_SIZE + CRC_SIZE];
        std::copy(data + sent, data + sent + blockSize, framed);
        StoreBe32(framed + blockSize, Crc32Update(CRC32_START, data + sent, blockSize));
        if (!WriteAll(session.port(), framed, blockSize + CRC_SIZE)) {
            return DeviceLostOr(session, RC_SEND_DATA_ERROR);
        }
        std::uint8_t answer = 0;
        if (!session.port().ReadExact(&answer, 1, ECHO_BLOCK_ACK_TIMEOUT_MS)) {
            return DeviceLostOr(session, RC_READ_TIMEOUT);
        }
        if (answer == ECHO_OK) {
            sent += blockSize;
            refusals = 0;
            ReportProgress(progress, Percent(sent, length));
        } else if (answer == ECHO_BAD) {
            session.CountMiss();  // the block goes again
            ++refusals;
        } else {
            return RC_TARGET_NOT_RECOGNIZED;
        }
    }
    return RC_SUCCESS;
}

ResultCode EchoBurn(ReceiverSession& session, std::int32_t total, const ProgressCallback& progress,
                    BurnTally* tally) {
    if (const ResultCode rc = CommandAcknowledged(session, "burn\r", ECHO_ACK_TIMEOUT_MS);
        rc != RC_SUCCESS) {
        return rc;
    }
    BurnByte state = BurnByte::Going;
    while (state == BurnByte::Going) {
        std::uint8_t report = 0;
        if (!session.port().ReadExact(&report, 1, ECHO_BURN_BYTE_TIMEOUT_MS)) {
            return DeviceLostOr(session, RC_READ_TIMEOUT);
        }
        if (const ResultCode rc = TakeBurnByte(session, report, total, progress, tally, state);
            rc != RC_SUCCESS) {
            return rc;
        }
    }
    return RC_SUCCESS;
}

ResultCode EchoAwaitBurnEnd(ReceiverSession& session, std::int32_t total,
                            const ProgressCallback& progress, BurnTally& tally,
                            std::uint32_t quietMs, bool& ended) {
    ended = false;
    BurnByte state = BurnByte::Going;
    while (state == BurnByte::Going) {
        std::uint8_t report = 0;
        if (!session.port().ReadExact(&report, 1, quietMs)) {
            return session.DeviceLost() ? RC_DEVICE_LOST : RC_SUCCESS;
        }
        if (const ResultCode rc = TakeBurnByte(session, report, total, progress, &tally, state);
            rc != RC_SUCCESS) {
            return rc;
        }
    }
    ended = true;
    return RC_SUCCESS;
}

ResultCode EchoDump(ReceiverSession& session, std::uint8_t* destination, std::uint32_t capacity,
                    std::int32_t& length, const ProgressCallback& progress,
                    const CancelCheck& cancel, std::uint32_t start, std::uint32_t size,
                    const DumpLengthCheck& lengthCheck) {
    char command[COMMAND_BUFFER_SIZE];
    std::snprintf(command, sizeof command, "dump %u %u\r", start, size);
    if (const ResultCode rc = CommandStart(session, command); rc != RC_SUCCESS) {
        return rc;
    }
    std::uint8_t field[NUMBER_SIZE];
    if (!session.port().ReadExact(field, NUMBER_SIZE, ECHO_DUMP_FIELD_TIMEOUT_MS)) {
        return DeviceLostOr(session, RC_READ_TIMEOUT);
    }
    length = static_cast<std::int32_t>(LoadBe32(field));
    if (length < 0 || static_cast<std::uint32_t>(length) > capacity) {
        return RC_DUMP_LENGTH_ERROR;
    }
    if (length == 0) {
        return RC_SUCCESS;
    }
    if (lengthCheck && !lengthCheck(static_cast<std::uint32_t>(length))) {
        return RC_DUMP_LENGTH_ERROR;
    }
    // Holes that remain read as zeros rather than stale memory.
    std::memset(destination, 0, capacity);
    // The receiver sends its blocks in order and sends one again only when our answer to it was
    // lost, and then at once. A block's number and length travel outside its CRC: a good body
    // under any other number or length has a damaged head and is answered bad, as a damaged body
    // is; taken as it came it would overwrite a block already received, or end the dump early.
    std::uint32_t next = 0;  // the block the receiver is to send next
    std::int64_t received = 0;
    std::uint32_t stalled = 0;  // blocks in a row that added nothing
    while (received < length) {
        if (session.DeviceLost()) {
            return RC_DEVICE_LOST;
        }
        if (stalled >= ECHO_DUMP_STALL_LIMIT) {
            return RC_OVERRUN_RETRY;
        }
        if (CancelRequested(cancel)) {
            return RC_USER_CANCELED;
        }
        if (WriteByte(session.port(), ECHO_NEXT_BLOCK) != 1) {
            return DeviceLostOr(session, RC_SEND_DATA_ERROR);
        }
        EchoDumpBlock block;
        if (const ResultCode rc = ReadDumpBlock(session.port(), capacity, block);
            rc != RC_SUCCESS) {
            return DeviceLostOr(session, rc);
        }
        ++stalled;
        const bool inPlace =
            block.good && block.length == ExpectedBlockLength(block.number, length);
        const bool isNext = inPlace && block.number == next;
        const bool isRepeat = inPlace && next > 0 && block.number == next - 1;
        if (isNext) {
            std::memcpy(destination + std::size_t{block.number} * ECHO_DUMP_BLOCK_STRIDE,
                        block.bytes, block.length);
            received += block.length;
            ++next;
            stalled = 0;
        }
        if (isNext || isRepeat) {
            ReportProgress(progress, Percent(received, length));
        }
        if (!isNext) {
            session.CountMiss();  // a bad block, sent again; or a repeat after a lost answer
        }
        std::uint8_t answer[ECHO_DUMP_ANSWER_SIZE];
        BuildEchoDumpAnswer(isNext || isRepeat ? ECHO_OK : ECHO_BAD, block.number, answer);
        if (!WriteAll(session.port(), answer, static_cast<int>(ECHO_DUMP_ANSWER_SIZE))) {
            return DeviceLostOr(session, RC_SEND_DATA_ERROR);
        }
    }
    return RC_SUCCESS;
}

ResultCode EchoReboot(ReceiverSession& session) {
    session.port().Purge();
    return DeviceLostOr(session, SendEchoed(session.port(), "reboot\r"));
}

}  // namespace stb
