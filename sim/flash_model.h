// The simulated receiver's flash and the new layout it assembles in RAM between "address" and
// "burn": its own chunk chain, the chunk report it gives, the refusals a real boot loader gives,
// as the receiver's failure codes, and the worn cells and wrong reports of a faulty receiver.
// Shared by both boot-loader generations.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "common/result_code.h"

namespace stb::sim {

inline constexpr std::uint32_t CHUNK_HEADER_BYTES = 128;
inline constexpr std::uint32_t CHUNK_CRC_START = 16;  // the CRC covers `length` bytes from here
inline constexpr std::uint32_t CHUNK_NEXT_OFFSET_FIELD = 8;
inline constexpr std::uint32_t REPORT_MAX_RECORDS = 15;  // 2 + 15 * 128 fits a 2044-byte payload
inline constexpr std::uint32_t ERASED_WORD = 0xFFFFFFFFu;

// One chunk of the receiver's own flash, found by following the chain from offset 0.
struct SimChunk {
    std::uint32_t offset;
    std::uint32_t id;
    std::uint32_t length;
    std::uint32_t next;    // distance to the next header, 0 for the last chunk
    std::uint32_t extent;  // bytes the chunk occupies: next, or 16 + length for the last one
};

// How a faulty receiver's flash misbehaves while every burn still reports success.
struct FlashFaults {
    std::vector<std::uint32_t> badCells;  // bytes that keep one bit flipped after a burn over them
    bool wrongReportAfterBurn = false;    // the report after a burn lists a burnt chunk wrongly
    bool burnWritesNothing = false;       // a burn reports success and leaves the flash as it was
};

// The bit a bad cell gets wrong.
inline constexpr std::uint8_t BAD_CELL_BIT = 0x10;

class FlashModel {
  public:
    // ramSize 0 means a RAM buffer as large as the flash.
    FlashModel(std::vector<std::uint8_t> flash, std::uint8_t flashId, bool damaged,
               std::uint32_t ramSize, FlashFaults faults = {});

    std::uint32_t size() const { return static_cast<std::uint32_t>(flash_.size()); }
    // A copy of the flash; safe from any thread.
    std::vector<std::uint8_t> Snapshot() const;

    std::vector<SimChunk> Chunks() const;
    // Flash id, damage flag, then the 128-byte header of each chunk, at most REPORT_MAX_RECORDS.
    std::vector<std::uint8_t> ChunkReport() const;

    // The layout commands; each gives 0 or the receiver's failure code.
    ResultCode SetAddress(std::uint32_t address);
    ResultCode Move(std::uint32_t chunkId, std::uint32_t span);
    ResultCode CheckTransfer(std::int64_t length) const;
    void Place(const std::uint8_t* bytes, std::size_t count);  // after CheckTransfer gave 0
    ResultCode CheckBurn() const;
    std::uint32_t assembledBytes() const { return static_cast<std::uint32_t>(assembled_.size()); }
    // Writes the assembled range into the flash and ends the layout.
    void Burn();
    void ForgetLayout();
    // Another box switched on: this flash, the damage flag it left the factory with, no burn yet.
    void PowerOn(std::vector<std::uint8_t> flash);

  private:
    ResultCode CheckRoom(std::uint64_t count) const;

    std::vector<std::uint8_t> flash_;
    std::uint8_t flashId_;
    bool factoryDamaged_;
    bool damaged_;
    std::uint32_t ramSize_;
    FlashFaults faults_;
    bool burnt_ = false;  // since power-on; the last burn covered [burntFrom_, burntTo_)
    std::uint32_t burntFrom_ = 0;
    std::uint32_t burntTo_ = 0;
    bool addressSet_ = false;
    std::uint32_t start_ = 0;
    std::vector<std::uint8_t> assembled_;
    mutable std::mutex flashMutex_;  // guards flash_ against Snapshot from other threads
};

}  // namespace stb::sim
