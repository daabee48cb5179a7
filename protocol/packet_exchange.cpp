// The five-try exchanges of the packet protocol. A STATUS_ERROR reply carrying the value 0 is a
// refusal without a reason; it fails the try with RC_PACKET_NOT_RECOGNIZED so that five of them
// never read as success.
#include "protocol/packet_exchange.h"

#include <cstring>
#include <string>

#include "common/big_endian.h"
#include "protocol/result_messages.h"

namespace stb {
namespace {

// Every diagnostic line of these exchanges goes out at this level.
constexpr int EXCHANGE_LOG_LEVEL = 0;
constexpr char RETRY_LINE_FORMAT[] = "\r\n->Error:%s in execute command:%s Retry.";

enum class TryOutcome { Done, Failed };

// Done ends the exchange at once, even when code holds a failure the receiver reported; Failed
// lets the loop try again and keeps code as the result should no further try succeed.
struct TryResult {
    TryOutcome outcome;
    ResultCode code;
};

// Only a failure of the first try writes the full retry text; later failures add a dot each. In
// PktQuery a first try answered with STATUS_EXECUTED logs nothing, so failures after it show as
// dots without the text.
void LogFailedTry(const DiagnosticLog& log, int tryIndex, ResultCode code, const char* command) {
    if (tryIndex == 0 && code != RC_SUCCESS) {
        // A known code's text ends its own line; an unknown one leaves the text empty.
        std::string text(ResultText(code));
        if (!text.empty()) {
            text += "\r\n";
        }
        log.Line(EXCHANGE_LOG_LEVEL, RETRY_LINE_FORMAT, text.c_str(), command);
    } else {
        log.Line(EXCHANGE_LOG_LEVEL, "%s", ".");
    }
}

// Judges one status reply for PktExecute and PktPoll.
TryResult JudgeStatusReply(const PacketLink& link, const PacketRecord& reply,
                           std::uint8_t* outStatus) {
    // The form is checked before any data byte is read, because the status and value below need
    // all 5 bytes. A well-formed reply with another sequence number also costs a try.
    if (!IsStatusReply(reply) || !BelongsToCurrentCommand(link, reply)) {
        return {TryOutcome::Failed, RC_PACKET_NOT_RECOGNIZED};
    }
    const std::uint8_t status = reply.data[0];
    // Written before the verdict, so the caller also gets the status of a reply that fails the
    // try. When no reply passes the check above, the caller's value stays as it was.
    if (outStatus != nullptr) {
        *outStatus = status;
    }
    if (status == STATUS_OK || status == STATUS_PENDING || status == STATUS_EXECUTED) {
        return {TryOutcome::Done, RC_SUCCESS};
    }
    const ResultCode value = StatusCode(reply);
    // A code from STB_CODE_BASE up is the receiver's own answer and final: it is Done with a
    // failure code, so the loops return it without a retry. Smaller values fail the try and are
    // asked for again.
    if (value >= STB_CODE_BASE) {
        return {TryOutcome::Done, value};
    }
    return {TryOutcome::Failed, value == 0 ? RC_PACKET_NOT_RECOGNIZED : value};
}

// Every retry counts as one of the session's misses.
ResultCode SendCommand(ReceiverSession& session, const char* command, bool isRetry) {
    // The miss is counted before sending, so a retry that never gets onto the line counts too.
    if (isRetry) {
        session.CountMiss();
    }
    return session.link().SendCommandPacket(command, isRetry);
}

// One complete try for PktExecute and PktPoll. A send or receive failure comes back as Failed, so
// it uses up a try just as a bad reply does.
TryResult SendAndJudgeStatus(ReceiverSession& session, const char* command, bool isRetry,
                             std::uint32_t timeoutMs, std::uint8_t* outStatus) {
    if (const ResultCode rc = SendCommand(session, command, isRetry); rc != RC_SUCCESS) {
        return {TryOutcome::Failed, rc};
    }
    PacketLink& link = session.link();
    PacketRecord reply;
    if (const ResultCode rc = link.ReceivePacket(reply, timeoutMs); rc != RC_SUCCESS) {
        return {TryOutcome::Failed, rc};
    }
    return JudgeStatusReply(link, reply, outStatus);
}

}  // namespace

// The value is big-endian and follows the status byte: data 01 00 00 01 02 gives 0x102, or 258.
// Check the reply with IsStatusReply first, as nothing here looks at its length.
std::uint32_t StatusValue(const PacketRecord& reply) {
    return LoadBe32(reply.data + 1);
}

ResultCode StatusCode(const PacketRecord& reply) {
    return static_cast<ResultCode>(StatusValue(reply));
}

// Compares with the link's sequence number at the time of the call, so a reply must be judged
// before the next command is sent.
bool BelongsToCurrentCommand(const PacketLink& link, const PacketRecord& reply) {
    return reply.sequence == link.sequence();
}

bool IsStatusReply(const PacketRecord& reply) {
    return reply.type == PACKET_STATUS && reply.length == STATUS_PACKET_LENGTH;
}

ResultCode PktExecute(ReceiverSession& session, const char* command, std::uint32_t timeoutMs,
                      std::uint8_t* outStatus) {
    // Purged once, ahead of the first try. Later tries do not purge, so a reply that arrives late
    // for one try can still be read by the next.
    session.port().Purge();
    ResultCode last = RC_SUCCESS;
    for (int t = 0; t < EXCHANGE_TRIES; ++t) {
        const TryResult result = SendAndJudgeStatus(session, command, t > 0, timeoutMs, outStatus);
        if (result.outcome == TryOutcome::Done) {
            // Closes the run of retry text and dots, and only for a success. A receiver's own
            // failure code that arrives after retries is returned without this mark.
            if (result.code == RC_SUCCESS && t > 0) {
                session.log().Line(EXCHANGE_LOG_LEVEL, "%s", "OK");
            }
            return result.code;
        }
        last = result.code;
        LogFailedTry(session.log(), t, last, command);
    }
    return last;
}

// Every send here is marked as a retry, the first included, so a poll answered at once still adds
// one to the session's misses and five failed tries add five.
ResultCode PktPoll(ReceiverSession& session, const char* command, std::uint32_t timeoutMs,
                   std::uint8_t* outStatus) {
    session.port().Purge();
    ResultCode last = RC_SUCCESS;
    for (int t = 0; t < EXCHANGE_TRIES; ++t) {
        const TryResult result = SendAndJudgeStatus(session, command, true, timeoutMs, outStatus);
        if (result.outcome == TryOutcome::Done) {
            return result.code;
        }
        last = result.code;
    }
    return last;
}

// Only a data reply succeeds here; a status reply either ends the query with the receiver's code
// or uses up a try. outLength and destination are written on success alone.
ResultCode PktQuery(ReceiverSession& session, const char* command, std::uint32_t timeoutMs,
                    std::uint8_t* outStatus, std::uint32_t& outLength, std::uint8_t* destination) {
    PacketLink& link = session.link();
    session.port().Purge();
    ResultCode last = RC_SUCCESS;
    bool sendAsNew = true;
    for (int t = 0; t < EXCHANGE_TRIES; ++t) {
        // True on every pass except the first and one that follows STATUS_EXECUTED. Those two go
        // out as new commands and count no miss.
        const bool isRetry = !sendAsNew;
        sendAsNew = false;
        ResultCode rc = SendCommand(session, command, isRetry);
        PacketRecord reply;
        if (rc == RC_SUCCESS) {
            rc = link.ReceivePacket(reply, timeoutMs);
        }
        // From here each step runs only while rc is still RC_SUCCESS, so reply is never examined
        // after a failed send or receive.
        if (rc == RC_SUCCESS && !BelongsToCurrentCommand(link, reply)) {
            rc = RC_PACKET_NOT_RECOGNIZED;
        }
        if (rc == RC_SUCCESS && reply.type == PACKET_DATA) {
            outLength = reply.length;
            std::memcpy(destination, reply.data, reply.length);
            if (t > 0) {
                session.log().Line(EXCHANGE_LOG_LEVEL, "%s", "OK");
            }
            return RC_SUCCESS;
        }
        if (rc == RC_SUCCESS && IsStatusReply(reply)) {
            const std::uint8_t status = reply.data[0];
            if (outStatus != nullptr) {
                *outStatus = status;
            }
            if (status == STATUS_EXECUTED) {
                // Carried out without data: ask again under a fresh sequence number.
                last = RC_COMMAND_EXECUTED;
                // This still uses up one of the five tries. If all five are answered this way, the
                // query ends with RC_COMMAND_EXECUTED.
                sendAsNew = true;
                continue;
            }
            const ResultCode value = StatusCode(reply);
            if (status == STATUS_ERROR && value >= STB_CODE_BASE) {
                return value;
            }
            // STATUS_OK and STATUS_PENDING bring no data, so for a query they fail the try as not
            // recognized. An error value below STB_CODE_BASE other than 0 is kept as the try's
            // code.
            rc = (status == STATUS_ERROR && value != 0) ? value : RC_PACKET_NOT_RECOGNIZED;
        } else if (rc == RC_SUCCESS) {
            rc = RC_PACKET_NOT_RECOGNIZED;
        }
        last = rc;
        LogFailedTry(session.log(), t, last, command);
    }
    return last;
}

}  // namespace stb
