// The echo-protocol commands. Each starts with a pause, a purge and the echoed command line; the
// receiver then answers in raw bytes whose lengths are checked before anything is read.
#include "protocol/echo_commands.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/big_endian.h"
#include "common/clock.h"
#include "common/crc32.h"
#include "link/serial_port.h"
#include "protocol/burn_progress.h"
#include "protocol/command_callbacks.h"
#include "protocol/echo_replies.h"

namespace stb {
namespace {

constexpr std::size_t COMMAND_BUFFER_SIZE = 256;
constexpr int FULL_PERCENT = 100;
constexpr int CRC_SIZE = 4;
constexpr int WORD_SIZE = 2;
constexpr int NUMBER_SIZE = 4;
constexpr int BURN_REPORT_TAIL_SIZE = 6;  // four digits and an end
constexpr int BURN_ERROR_TAIL_SIZE = 8;

bool ReadExact(std::uint8_t* buffer, int count, std::uint32_t timeoutMs) {
    return SerialReadExact(buffer, count, timeoutMs) == 0;
}

ResultCode SendEchoed(const char* command) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(command);
    const int size = static_cast<int>(std::strlen(command));
    return SerialWriteEchoed(bytes, size, ECHO_CHAR_TIMEOUT_MS) == RC_SUCCESS
               ? RC_SUCCESS
               : RC_SEND_COMMAND_ERROR;
}

ResultCode CommandStart(const char* command) {
    SleepMs(ECHO_COMMAND_PAUSE_MS);
    SerialPurge();
    return SendEchoed(command);
}

// A command answered by one acknowledgement byte.
ResultCode CommandAcknowledged(const char* command, std::uint32_t timeoutMs) {
    if (const ResultCode rc = CommandStart(command); rc != RC_SUCCESS) {
        return rc;
    }
    std::uint8_t ack = 0;
    if (!ReadExact(&ack, 1, timeoutMs)) {
        return RC_READ_TIMEOUT;
    }
    return ack == ECHO_OK ? RC_SUCCESS : RC_TARGET_RETURN_ERROR;
}

bool WriteAll(const std::uint8_t* bytes, int count) {
    return SerialWrite(bytes, count) == count;
}

int Percent(std::int64_t done, std::int64_t total) {
    return static_cast<int>(done * FULL_PERCENT / total);
}

}  // namespace

ResultCode EchoQueryInfo(std::uint32_t& revision, StbInfo& info) {
    if (const ResultCode rc = CommandStart("version -r\r"); rc != RC_SUCCESS) {
        return rc;
    }
    std::uint8_t report[ECHO_REPORT_CAPACITY] = {};
    std::uint8_t word[WORD_SIZE];
    if (!ReadExact(word, WORD_SIZE, ECHO_REPORT_WORD_TIMEOUT_MS)) {
        return RC_READ_TIMEOUT;
    }
    std::uint32_t length = LoadBe16(word);
    revision = 0;
    if (IsRevisionMarker(static_cast<std::uint16_t>(length))) {
        revision = length - ECHO_REVISION_BASE;
        if (!ReadExact(word, WORD_SIZE, ECHO_REPORT_MARKED_WORD_TIMEOUT_MS)) {
            return RC_READ_TIMEOUT;
        }
        length = LoadBe16(word);
    }
    if (const ResultCode rc = CheckEchoReportLength(length); rc != RC_SUCCESS) {
        return rc;
    }
    std::uint8_t crc[CRC_SIZE];
    if (!ReadExact(report, static_cast<int>(length), ECHO_REPORT_BODY_TIMEOUT_MS) ||
        !ReadExact(crc, CRC_SIZE, ECHO_REPORT_CRC_TIMEOUT_MS)) {
        return RC_READ_TIMEOUT;
    }
    if (Crc32Of(report, length) != LoadBe32(crc)) {
        return RC_READ_DATA_ERROR;
    }
    return ParseStbInfo(report, length, info);
}

ResultCode EchoSetAddress(std::uint32_t address) {
    char command[COMMAND_BUFFER_SIZE];
    std::snprintf(command, sizeof command, "address %u\r", address);
    return CommandAcknowledged(command, ECHO_ACK_TIMEOUT_MS);
}

ResultCode EchoMove(std::uint32_t chunkId, std::uint32_t span) {
    char command[COMMAND_BUFFER_SIZE];
    std::snprintf(command, sizeof command, "move %u %u\r", chunkId, span);
    return CommandAcknowledged(command, ECHO_MOVE_ACK_TIMEOUT_MS);
}

ResultCode EchoTransferRaw(const std::uint8_t* data, std::int32_t length,
                           const ProgressCallback& progress, const CancelCheck& cancel) {
    char command[COMMAND_BUFFER_SIZE];
    std::snprintf(command, sizeof command, "transferraw %d\r", length);
    if (const ResultCode rc = CommandAcknowledged(command, ECHO_ACK_TIMEOUT_MS);
        rc != RC_SUCCESS || length <= 0) {
        return rc;
    }
    std::int32_t sent = 0;
    int refusals = 0;
    int blockSize = ECHO_DOWNLOAD_BLOCK_SIZE;
    while (sent < length) {
        if (refusals >= ECHO_REFUSAL_LIMIT) {
            return RC_OVERRUN_RETRY;
        }
        if (CancelRequested(cancel)) {
            return RC_USER_CANCELED;
        }
        if (sent + ECHO_DOWNLOAD_BLOCK_SIZE > length) {
            blockSize = length - sent;
        }
        std::uint8_t crc[CRC_SIZE];
        StoreBe32(crc, Crc32Update(CRC32_START, data + sent, blockSize));
        if (!WriteAll(data + sent, blockSize) || !WriteAll(crc, CRC_SIZE)) {
            return RC_SEND_DATA_ERROR;
        }
        std::uint8_t answer = 0;
        if (!ReadExact(&answer, 1, ECHO_BLOCK_ACK_TIMEOUT_MS)) {
            return RC_READ_TIMEOUT;
        }
        if (answer == ECHO_OK) {
            sent += blockSize;
            refusals = 0;
            ReportProgress(progress, Percent(sent, length));
        } else if (answer == ECHO_BAD) {
            ++refusals;
        } else {
            return RC_TARGET_NOT_RECOGNIZED;
        }
    }
    return RC_SUCCESS;
}

ResultCode EchoBurn(std::int32_t total, const ProgressCallback& progress) {
    if (const ResultCode rc = CommandAcknowledged("burn\r", ECHO_ACK_TIMEOUT_MS);
        rc != RC_SUCCESS) {
        return rc;
    }
    while (true) {
        std::uint8_t report = 0;
        if (!ReadExact(&report, 1, ECHO_BURN_BYTE_TIMEOUT_MS)) {
            return RC_READ_TIMEOUT;
        }
        if (report == ECHO_BURN_PROGRESS) {
            std::uint8_t tail[BURN_REPORT_TAIL_SIZE];
            if (!ReadExact(tail, BURN_REPORT_TAIL_SIZE, ECHO_BURN_TAIL_TIMEOUT_MS)) {
                return RC_READ_TIMEOUT;
            }
            ReportProgress(progress, BurnPercent(ParseBurnDigits(tail, BURN_DIGIT_COUNT), total));
        } else if (report == ECHO_BURN_FINISHED) {
            ReportProgress(progress, FULL_PERCENT);
            return RC_SUCCESS;
        } else if (report == ECHO_BAD) {
            std::uint8_t tail[BURN_ERROR_TAIL_SIZE];
            return ReadExact(tail, BURN_ERROR_TAIL_SIZE, ECHO_BURN_TAIL_TIMEOUT_MS)
                       ? RC_BURN_ERROR
                       : RC_READ_TIMEOUT;
        }
    }
}

ResultCode EchoDump(std::uint8_t* destination, std::uint32_t capacity, std::int32_t& length,
                    const ProgressCallback& progress, const CancelCheck& cancel,
                    std::uint32_t start, std::uint32_t size) {
    char command[COMMAND_BUFFER_SIZE];
    std::snprintf(command, sizeof command, "dump %u %u\r", start, size);
    if (const ResultCode rc = CommandStart(command); rc != RC_SUCCESS) {
        return rc;
    }
    std::uint8_t field[NUMBER_SIZE];
    if (!ReadExact(field, NUMBER_SIZE, ECHO_DUMP_FIELD_TIMEOUT_MS)) {
        return RC_READ_TIMEOUT;
    }
    length = static_cast<std::int32_t>(LoadBe32(field));
    if (length < 0 || static_cast<std::uint32_t>(length) > capacity) {
        return RC_DUMP_LENGTH_ERROR;
    }
    if (length == 0) {
        return RC_SUCCESS;
    }
    // A block the receiver sends again (our "O" was lost) must count once, or the dump would end
    // early with a hole; holes that remain read as zeros rather than stale memory.
    std::memset(destination, 0, capacity);
    std::vector<bool> blockSeen(capacity / ECHO_DUMP_BLOCK_STRIDE + 1, false);
    std::int64_t received = 0;
    std::uint8_t block[ECHO_DUMP_BLOCK_CAPACITY];
    while (received < length) {
        if (CancelRequested(cancel)) {
            return RC_USER_CANCELED;
        }
        std::memset(block, 0, sizeof block);
        if (SerialWriteByte(ECHO_NEXT_BLOCK) != 1) {
            return RC_SEND_DATA_ERROR;
        }
        std::uint8_t numberBytes[NUMBER_SIZE];
        std::uint8_t lengthBytes[NUMBER_SIZE];
        if (!ReadExact(numberBytes, NUMBER_SIZE, ECHO_DUMP_FIELD_TIMEOUT_MS) ||
            !ReadExact(lengthBytes, NUMBER_SIZE, ECHO_DUMP_FIELD_TIMEOUT_MS)) {
            return RC_READ_TIMEOUT;
        }
        const std::uint32_t number = LoadBe32(numberBytes);
        const std::uint32_t blockLength = LoadBe32(lengthBytes);
        if (const ResultCode rc = CheckEchoDumpBlock(number, blockLength, capacity);
            rc != RC_SUCCESS) {
            return rc;
        }
        bool good = false;
        if (ReadExact(block, ECHO_DUMP_BLOCK_HEAD_SIZE, ECHO_DUMP_FIELD_TIMEOUT_MS)) {
            if (HasBlankMarker(block)) {
                good = IsBlankBlockHead(block);
                std::memset(block, ECHO_BLANK_FILL_BYTE, blockLength);
            } else {
                std::uint8_t crc[CRC_SIZE];
                const int rest = static_cast<int>(blockLength - ECHO_DUMP_BLOCK_HEAD_SIZE);
                good =
                    ReadExact(block + ECHO_DUMP_BLOCK_HEAD_SIZE, rest, ECHO_DUMP_REST_TIMEOUT_MS) &&
                    ReadExact(crc, CRC_SIZE, ECHO_DUMP_FIELD_TIMEOUT_MS) &&
                    Crc32Of(block, blockLength) == LoadBe32(crc);
            }
        }
        if (good) {
            std::memcpy(destination + std::size_t{number} * ECHO_DUMP_BLOCK_STRIDE, block,
                        blockLength);
            if (!blockSeen[number]) {
                blockSeen[number] = true;
                received += blockLength;
            }
            ReportProgress(progress, Percent(received, length));
        }
        std::uint8_t answer[ECHO_DUMP_ANSWER_SIZE];
        BuildEchoDumpAnswer(good ? ECHO_OK : ECHO_BAD, number, answer);
        if (!WriteAll(answer, static_cast<int>(ECHO_DUMP_ANSWER_SIZE))) {
            return RC_SEND_DATA_ERROR;
        }
    }
    return RC_SUCCESS;
}

ResultCode EchoReboot() {
    SerialPurge();
    return SendEchoed("reboot\r");
}

}  // namespace stb
