// Decoding the receiver's chunk report: the flash table, the record fields, the chunks whose CRC
// is never kept, and the refusal of reports that do not fit.
#include <gtest/gtest.h>

#include <cstring>

#include "protocol/stb_info.h"
#include "tests/protocol/frame_builder.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::Be32;
using test::Bytes;

Bytes Record(std::uint32_t id, std::uint32_t crc, const Bytes& name = {}) {
    Bytes record(128, 0);
    auto put = [&record](std::size_t at, const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), record.begin() + static_cast<long>(at));
    };
    put(0, Be32(id));
    put(4, Be32(0x1000));
    put(8, Be32(0x2000));
    put(12, Be32(crc));
    put(16, name);
    put(32, test::ToBytes("v1.2"));
    put(48, test::ToBytes("2004-05-06"));
    return record;
}

Bytes Report(std::uint8_t flashId, const std::vector<Bytes>& records, std::size_t tail = 0) {
    Bytes report = {flashId, 0};
    for (const Bytes& record : records) {
        report = test::Cat(report, record);
    }
    return test::Cat(report, Bytes(tail, 0x5A));
}

ResultCode Parse(const Bytes& report, StbInfo& info) {
    return ParseStbInfo(report.data(), static_cast<std::uint32_t>(report.size()), info);
}

TEST(StbInfo, ATwoByteReportSetsFlashAndDamageButNoChunks) {
    StbInfo info;
    std::memset(&info, 0x77, sizeof info);
    const Bytes report = {5, 1};
    ASSERT_EQ(Parse(report, info), RC_SUCCESS);
    EXPECT_EQ(info.flashId, 5u);
    EXPECT_EQ(info.flashSize, 0x200000u);
    EXPECT_EQ(info.dataDestroyed, 1u);
    EXPECT_EQ(info.chunkCount, 0u);
    EXPECT_EQ(info.chunks[0].id, 0x77777777u);
    EXPECT_EQ(info.loaderVersion, 0x77777777u) << "not the report's to set";
}

TEST(StbInfo, BytesAfterTheLastWholeRecordAreIgnored) {
    StbInfo info{};
    const Bytes record = Record(0x03FC0100, 1);
    ASSERT_EQ(Parse(Report(1, {record, record, record}, 127), info), RC_SUCCESS);
    EXPECT_EQ(info.chunkCount, 3u);
}

TEST(StbInfo, DecodesEveryFieldOfARecord) {
    StbInfo info{};
    ASSERT_EQ(Parse(Report(1, {Record(0x02FD0200, 0x12345678, test::ToBytes("KERNEL"))}), info),
              RC_SUCCESS);
    const StbChunk& chunk = info.chunks[0];
    EXPECT_EQ(chunk.id, 0x02FD0200u);
    EXPECT_EQ(chunk.length, 0x1000u);
    EXPECT_EQ(chunk.next, 0x2000u);
    EXPECT_EQ(chunk.crc, 0x12345678u);
    EXPECT_STREQ(chunk.name, "KERNEL");
    EXPECT_STREQ(chunk.version, "v1.2");
    EXPECT_STREQ(chunk.time, "2004-05-06");
    EXPECT_EQ(chunk.spare[0], 0u);
    EXPECT_EQ(chunk.spare[1], 0u);
}

TEST(StbInfo, ATextKeepsFFBytesAfterItsNul) {
    StbInfo info{};
    ASSERT_EQ(Parse(Report(1, {Record(1, 0, test::ToBytes("ABCDE"))}), info), RC_SUCCESS);
    Bytes expected = test::ToBytes("ABCDE");
    expected.push_back(0);
    expected.insert(expected.end(), 10, 0xFF);
    const auto* name = reinterpret_cast<const std::uint8_t*>(info.chunks[0].name);
    EXPECT_EQ(Bytes(name, name + 16), expected);
}

TEST(StbInfo, ATextWithoutNulIsCutAtSixteenBytes) {
    StbInfo info{};
    ASSERT_EQ(Parse(Report(1, {Record(1, 0, test::ToBytes("0123456789ABCDEFGHIJ"))}), info),
              RC_SUCCESS);
    EXPECT_EQ(std::string(info.chunks[0].name, 16), "0123456789ABCDEF");
    // The next field was not overrun by the long name.
    EXPECT_EQ(std::string(info.chunks[0].version), "v1.2");
}

struct CrcCase {
    const char* name;
    std::uint32_t id;
    std::uint32_t storedCrc;
};

class StbInfoCrc : public ::testing::TestWithParam<CrcCase> {};

TEST_P(StbInfoCrc, IsDroppedOnlyForTheKindsThatCarryNone) {
    StbInfo info{};
    ASSERT_EQ(Parse(Report(1, {Record(GetParam().id, 0x12345678)}), info), RC_SUCCESS);
    EXPECT_EQ(info.chunks[0].crc, GetParam().storedCrc);
}

INSTANTIATE_TEST_SUITE_P(Cases, StbInfoCrc,
                         ::testing::Values(CrcCase{"kind_4", 0x04FB1234, NO_CRC_MARK},
                                           CrcCase{"kind_1", 0xE300FFFF, NO_CRC_MARK},
                                           CrcCase{"kind_2", 0x02FD0200, 0x12345678},
                                           CrcCase{"kind_3", 0x03FC0000, 0x12345678},
                                           CrcCase{"unknown", 0x12340000, 0x12345678}),
                         test::CaseName());

TEST(StbInfo, KnownChunkKindMatchesTheUpperSixteenBits) {
    EXPECT_EQ(KnownChunkKind(0xE3000010), ChunkKind::IdE300);
    EXPECT_EQ(KnownChunkKind(0x02FDFFFF), ChunkKind::Id02FD);
    EXPECT_EQ(KnownChunkKind(0x03FC0000), ChunkKind::Id03FC);
    EXPECT_EQ(KnownChunkKind(0x04FB0100), ChunkKind::Id04FB);
    EXPECT_EQ(KnownChunkKind(0x04FC0100), ChunkKind::None);
}

TEST(StbInfo, FlashSizeFollowsTheIdTable) {
    const std::uint32_t expected[256] = {
        0,        0x80000,  0x80000,  0x100000, 0x100000, 0x200000, 0x200000, 0x80000,  0x100000,
        0x100000, 0x80000,  0x100000, 0x200000, 0x100000, 0x200000, 0x200000, 0x200000, 0x400000,
        0x400000, 0x400000, 0,        0,        0,        0,        0,        0x200000, 0,
        0,        0x200000, 0,        0x200000, 0,        0,        0x400000};
    for (int id = 0; id < 256; ++id) {
        EXPECT_EQ(FlashSizeForId(static_cast<std::uint8_t>(id)), expected[id]) << "flash id " << id;
    }
}

TEST(StbInfo, RefusesAReportShorterThanTwoBytesAndLeavesInfoAlone) {
    StbInfo info{};
    info.flashSize = 123;
    const Bytes report = {5};
    EXPECT_EQ(Parse(report, info), RC_TARGET_NOT_RECOGNIZED);
    EXPECT_EQ(ParseStbInfo(report.data(), 0, info), RC_TARGET_NOT_RECOGNIZED);
    EXPECT_EQ(info.flashSize, 123u);
}

TEST(StbInfo, RefusesMoreThanSixteenRecordsAndAcceptsSixteen) {
    const std::vector<Bytes> sixteen(16, Record(1, 0));
    std::vector<Bytes> seventeen = sixteen;
    seventeen.push_back(Record(1, 0));
    StbInfo info{};
    EXPECT_EQ(Parse(Report(1, seventeen), info), RC_TARGET_NOT_RECOGNIZED);
    EXPECT_EQ(info.chunkCount, 0u);
    EXPECT_EQ(Parse(Report(1, sixteen), info), RC_SUCCESS);
    EXPECT_EQ(info.chunkCount, 16u);
}

}  // namespace
}  // namespace stb
