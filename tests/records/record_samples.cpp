// Sample records and their comparison.
#include "tests/records/record_samples.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "records/record_fields.h"
#include "records/record_json.h"

namespace stb::test {

records::JobRecord SampleRecord(const std::string& kind, int n) {
    records::JobRecord r;
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "0b7e4c2a-1f3d-4a5b-8c6d-%012d", n);
    r.uuid = uuid;
    char started[48];
    std::snprintf(started, sizeof started, "2026-12-%02dT10:%02d:00.125Z", 1 + n / 60, n % 60);
    r.startedUtc = started;
    r.endedUtc = std::string(started).replace(17, 2, "59");
    r.host = "bench-pc-3";
    r.program = "stbflash";
    r.programVersion = "1.1.03";
    r.portDevice = "/dev/ttyUSB" + std::to_string(n % 4);
    r.portName = "/dev/serial/by-id/usb-FTDI_FT232R_A" + std::to_string(n % 4) + "-if00-port0";
    r.bay = n % 2 == 0 ? "" : "bay " + std::to_string(n % 4);
    r.kind = kind;
    r.upgradeType = kind == "dump" ? "" : "allcode + bootloader";
    r.imagePath = "/srv/images/newer-" + std::to_string(n) + ".abs";
    r.imageSize = 4194304 + static_cast<std::uint64_t>(n);
    r.imageSha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    r.imageSnText = "SN: 7726K1 HW.B " + std::to_string(1000 + n);
    r.receiverSnText = "7726K1 HW.B";
    r.before = records::ReceiverReport{
        0x11,
        0x400000,
        0x0103,
        true,
        {{0xE3000000, 0x10000, "boot", "1.03"}, {0x02FD0200, 0x100000, "main", "2.1"}}};
    if (n % 3 != 0) {
        r.after = records::ReceiverReport{
            0x11, 0x400000, 0x0104, false, {{0x02FD0200, 0x0F0000, "main", "2.2"}}};
    }
    r.verification = kind == "upgrade" ? "read-back" : "";
    r.verificationResult = kind == "upgrade" ? "passed" : "";
    r.succeeded = n % 5 != 4;
    r.resultCode = r.succeeded ? 0 : 0x10003;
    r.resultText = r.succeeded ? "" : "chunk not found";
    r.resultReason = r.succeeded ? "" : "the receiver has no chunk 0x02FD0200";
    r.bytesSent = 4200000 + static_cast<std::uint64_t>(n);
    r.bytesReceived = 81920 + static_cast<std::uint64_t>(n);
    r.blockMisses = static_cast<std::uint64_t>(n % 7);
    r.stages = {{"connect", 412}, {"collect info", 96}, {"download", 371000}, {"burn", 41000}};
    return r;
}

void ExpectSameRecord(const records::JobRecord& got, const records::JobRecord& want) {
    const nlohmann::json a = records::RecordToJson(got);
    const nlohmann::json b = records::RecordToJson(want);
    for (const auto& [field, value] : b.items()) {
        EXPECT_EQ(a.value(field, nlohmann::json("missing")), value) << "field " << field;
    }
    const auto gotFields = records::RecordToFields(got);
    const auto wantFields = records::RecordToFields(want);
    for (std::size_t k = 0; k < wantFields.size(); ++k) {
        EXPECT_EQ(gotFields[k], wantFields[k]) << "column " << records::RecordColumns()[k];
    }
}

}  // namespace stb::test
