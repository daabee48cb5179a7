// Crc32Update's throughput beside Boost.CRC's table-driven CRC-32/MPEG-2, the reference it must
// keep up with, on a download block, a large chunk and a whole 4 MiB image.
#include <benchmark/benchmark.h>

#include <boost/crc.hpp>
#include <cstdint>
#include <vector>

#include "common/crc32.h"
#include "image/image_builder.h"

namespace {

// CRC-32/MPEG-2: polynomial, start value, no final XOR, no reflection either way.
using BoostCrc32Mpeg2 = boost::crc_optimal<32, 0x04C11DB7, 0xFFFFFFFF, 0, false, false>;

constexpr std::uint32_t CHECK_DIGITS_CRC = 0x0376E6E7;  // of "123456789"

constexpr std::uint32_t FILLER_SEED = 7;

// Both must compute the same function, or the comparison means nothing.
bool ReferenceAgrees() {
    stb::BuildCrc32Table();
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    BoostCrc32Mpeg2 reference;
    reference.process_bytes(digits, sizeof digits);
    const auto bytes = stb::PatternData(4099, FILLER_SEED);
    BoostCrc32Mpeg2 longReference;
    longReference.process_bytes(bytes.data(), bytes.size());
    return stb::Crc32Update(stb::CRC32_START, digits, sizeof digits) == CHECK_DIGITS_CRC &&
           reference.checksum() == CHECK_DIGITS_CRC &&
           stb::Crc32Update(stb::CRC32_START, bytes.data(), static_cast<int>(bytes.size())) ==
               longReference.checksum();
}

void BM_Crc32Update(benchmark::State& state) {
    if (!ReferenceAgrees()) {
        state.SkipWithError("Crc32Update and the reference disagree");
        return;
    }
    const auto bytes = stb::PatternData(static_cast<std::size_t>(state.range(0)), FILLER_SEED);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            stb::Crc32Update(stb::CRC32_START, bytes.data(), static_cast<int>(bytes.size())));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_BoostCrcReference(benchmark::State& state) {
    const auto bytes = stb::PatternData(static_cast<std::size_t>(state.range(0)), FILLER_SEED);
    for (auto _ : state) {
        BoostCrc32Mpeg2 crc;
        crc.process_bytes(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(crc.checksum());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

constexpr std::int64_t BLOCK_BYTES = 1024;
constexpr std::int64_t CHUNK_BYTES = 64 * 1024;
constexpr std::int64_t IMAGE_BYTES = 4 * 1024 * 1024;

}  // namespace

BENCHMARK(BM_Crc32Update)->Arg(BLOCK_BYTES)->Arg(CHUNK_BYTES)->Arg(IMAGE_BYTES);
BENCHMARK(BM_BoostCrcReference)->Arg(BLOCK_BYTES)->Arg(CHUNK_BYTES)->Arg(IMAGE_BYTES);

BENCHMARK_MAIN();
