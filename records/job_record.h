// One job as the records keep it: who ran it where and when, what went out, what the receiver
// said about itself before and after, and how it ended. A plain struct; the records listener
// fills it and the stores keep it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result_code.h"

namespace stb::records {

inline constexpr const char* VERIFICATION_PASSED = "passed";
inline constexpr const char* VERIFICATION_FAILED = "failed";

struct ReceiverChunkEntry {
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    std::string name;
    std::string version;
};

// What the receiver reported about itself.
struct ReceiverReport {
    std::uint32_t flashId = 0;        // 0 when the job did not learn it
    std::uint32_t flashSize = 0;      // in bytes, as the flash id stands for; 0 when unknown
    std::uint32_t loaderVersion = 0;  // the version word of its boot loader; 0 when not learnt
    bool damaged = false;             // its flag that the flash's data is destroyed
    std::vector<ReceiverChunkEntry> chunks;
};

struct StageDuration {
    std::string stage;
    std::uint64_t milliseconds = 0;
};

struct JobRecord {
    std::string uuid;
    std::string host;
    std::string program;
    std::string programVersion;
    std::string startedUtc;  // ISO 8601 with milliseconds and a Z, as utc_time.h writes it
    std::string endedUtc;
    std::string portDevice;
    std::string portName;  // the port's stable name, where the system has one
    std::string bay;       // the station bay's label; empty outside a station
    std::string kind;      // the job kind's name (JobKindName)
    std::string upgradeType;
    std::string imagePath;  // the image written, or the file a dump wrote; absolute
    std::uint64_t imageSize = 0;
    std::string imageSha256;
    std::string imageSnText;               // the image's SN text, as the image check showed it
    std::string receiverSnText;            // the receiver's hardware text, from its first report
    std::optional<ReceiverReport> before;  // empty when the job never got that far
    std::optional<ReceiverReport> after;
    // The checks of the flash that ran ("report_check", "read_back", joined by "+"); empty for
    // none. Their result: VERIFICATION_PASSED or _FAILED, empty when none ran.
    std::string verification;
    std::string verificationResult;
    bool succeeded = false;
    // The line's or the receiver's code; 0 for a refusal by the job's own checks or the person,
    // which resultText and resultReason tell apart.
    std::uint32_t resultCode = 0;
    std::string resultText;    // "stage: " and the code's text, or the refusal's own message
    std::string resultReason;  // why, where it is known (what a check saw); empty otherwise
    // 0 when the job did not count them.
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReceived = 0;
    std::uint64_t blockMisses = 0;
    std::vector<StageDuration> stages;  // in the order they ran
};

// The result a job's record carries from its burn's start until the job has ended: a process
// killed during the burn leaves it so.
inline constexpr const char* INTERRUPTED_IN_BURN_TEXT = "burn: interrupted during the burn";

// A job the person (or a stop) ended before it was done: neither done nor failed.
inline bool IsCancelled(const JobRecord& record) {
    return !record.succeeded && record.resultCode == RC_USER_CANCELED;
}

}  // namespace stb::records
