// Building and parsing packet frames on plain buffers: the host's work per download block
// (a 1024-byte data frame) and per status reply, without the serial line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/big_endian.h"
#include "common/crc32.h"
#include "link/packet_frame.h"

namespace {

// Times the framing work in memory. DataRecord fills a record, WireFrame lays it out as contiguous
// bytes, and ParseBench hands those bytes to ParsePacketFrame again and again. The build benchmark
// computes just the header and the data CRC, without assembling a frame. Each benchmark builds the
// CRC table before it computes a CRC, and does so outside its timed loop.
constexpr std::uint32_t DOWNLOAD_BLOCK_BYTES = 1024;
constexpr std::uint32_t STATUS_REPLY_BYTES = 5;
constexpr std::uint32_t BLOCK_SEQUENCE = 42;

stb::PacketRecord DataRecord(std::uint32_t payloadBytes) {
    stb::PacketRecord record{};
    record.type = stb::PACKET_DATA;
    record.sequence = BLOCK_SEQUENCE;
    // The length counts the block number as well as the payload, since both travel in the data
    // field.
    record.length = payloadBytes + stb::PACKET_NUMBER_SIZE;
    stb::StoreBe32(record.data, 1);
    for (std::uint32_t i = 0; i < payloadBytes; ++i) {
        // The cast wraps modulo 256: i = 36 gives 255 and i = 37 gives 262, stored as 6.
        record.data[stb::PACKET_NUMBER_SIZE + i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return record;
}

// A whole frame as it travels: header, data, data CRC.
std::vector<std::uint8_t> WireFrame(const stb::PacketRecord& record) {
    stb::PacketHeader header;
    stb::BuildPacketHeader(record, header);
    std::vector<std::uint8_t> frame(stb::PACKET_HEADER_SIZE + record.length + stb::PACKET_CRC_SIZE);
    std::memcpy(frame.data(), header.bytes, stb::PACKET_HEADER_SIZE);
    std::memcpy(frame.data() + stb::PACKET_HEADER_SIZE, record.data, record.length);
    // This CRC covers the data field alone, block number included, and sits directly after it.
    stb::StoreBe32(frame.data() + stb::PACKET_HEADER_SIZE + record.length,
                   stb::Crc32Of(record.data, record.length));
    return frame;
}

// What SendPacket computes before its three writes: the header with its CRC and the data CRC.
void BM_BuildDataFrame(benchmark::State& state) {
    stb::BuildCrc32Table();
    const stb::PacketRecord record = DataRecord(DOWNLOAD_BLOCK_BYTES);
    for (auto _ : state) {
        stb::PacketHeader header;
        stb::BuildPacketHeader(record, header);
        benchmark::DoNotOptimize(header);
        benchmark::DoNotOptimize(
            stb::Crc32Update(stb::CRC32_START, record.data, static_cast<int>(record.length)));
    }
}

void ParseBench(benchmark::State& state, const std::vector<std::uint8_t>& frame) {
    stb::PacketRecord parsed{};
    std::size_t consumed = 0;
    for (auto _ : state) {
        const stb::ResultCode rc =
            stb::ParsePacketFrame(frame.data(), frame.size(), parsed, consumed);
        // Checked in every pass, because an early refusal would otherwise be timed as if it were a
        // full parse.
        if (rc != stb::RC_SUCCESS || consumed != frame.size()) {
            state.SkipWithError("the frame did not parse");
            break;
        }
        benchmark::DoNotOptimize(parsed);
    }
    // The rate counts the whole frame, header and CRC included, not just the payload.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(frame.size()));
}

void BM_ParseDataFrame(benchmark::State& state) {
    stb::BuildCrc32Table();
    ParseBench(state, WireFrame(DataRecord(DOWNLOAD_BLOCK_BYTES)));
}

void BM_ParseStatusFrame(benchmark::State& state) {
    stb::BuildCrc32Table();
    stb::PacketRecord status{};
    status.type = stb::PACKET_STATUS;
    status.sequence = BLOCK_SEQUENCE;
    status.length = STATUS_REPLY_BYTES;
    // The 32-bit value fills bytes 1 to 4; with byte 0 before it, that makes the five bytes of the
    // reply.
    stb::StoreBe32(status.data + 1, 1);
    ParseBench(state, WireFrame(status));
}

}  // namespace

BENCHMARK(BM_BuildDataFrame);
BENCHMARK(BM_ParseDataFrame);
BENCHMARK(BM_ParseStatusFrame);

BENCHMARK_MAIN();
