// Chain walk, chunk report and layout assembly of the simulated flash.
#include "sim/flash_model.h"

#include <algorithm>

#include "common/big_endian.h"

namespace stb::sim {
namespace {

// Keeps the flash as one byte vector and parses its chunk chain afresh on each Chunks() call, so
// reports and moves see what the last burn left. SetAddress opens a layout, Move and Place append
// to assembled_, and Burn copies those bytes to start_ and closes the layout. CheckTransfer must
// pass before Place and CheckBurn before Burn, because those two check nothing themselves. Burn,
// PowerOn and Snapshot lock flashMutex_; the other readers do not, so they belong on the thread
// that burns.
constexpr std::size_t MAX_CHAIN_CHUNKS = 64;       // a looping or garbled chain ends here
constexpr std::uint32_t REPORT_HEAD_BYTES = 2;     // flash id and damage flag
constexpr std::uint32_t CHUNK_CRC_LAST_BYTE = 15;  // of the header's CRC field, bytes 12 to 15

}  // namespace

// The size comes from flash_, as the parameter has been moved from by then; flash_ must therefore
// stay declared before ramSize_.
FlashModel::FlashModel(std::vector<std::uint8_t> flash, std::uint8_t flashId, bool damaged,
                       std::uint32_t ramSize, FlashFaults faults)
    : flash_(std::move(flash)),
      flashId_(flashId),
      factoryDamaged_(damaged),
      damaged_(damaged),
      ramSize_(ramSize == 0 ? static_cast<std::uint32_t>(flash_.size()) : ramSize),
      faults_(std::move(faults)) {}

std::vector<std::uint8_t> FlashModel::Snapshot() const {
    std::lock_guard lock(flashMutex_);
    return flash_;
}

std::vector<SimChunk> FlashModel::Chunks() const {
    std::vector<SimChunk> chunks;
    const std::uint64_t size = flash_.size();
    std::uint64_t offset = 0;
    // A header must fit whole before it is read. The 64-bit offset keeps the sum from wrapping
    // when a next field is huge.
    while (chunks.size() < MAX_CHAIN_CHUNKS && offset + CHUNK_HEADER_BYTES <= size) {
        const std::uint8_t* h = flash_.data() + offset;
        SimChunk c{};
        c.offset = static_cast<std::uint32_t>(offset);
        c.id = LoadBe32(h);
        c.length = LoadBe32(h + 4);
        c.next = LoadBe32(h + CHUNK_NEXT_OFFSET_FIELD);
        if (c.id == ERASED_WORD) {
            break;  // erased flash: no further chunk
        }
        const std::uint64_t room = size - offset;
        // A length of 1000 gives 1016 bytes used; a garbled length is cut at the end of the flash,
        // so the result fits 32 bits.
        const std::uint64_t used =
            std::min<std::uint64_t>(CHUNK_CRC_START + std::uint64_t{c.length}, room);
        c.extent =
            static_cast<std::uint32_t>(c.next != 0 ? std::min<std::uint64_t>(c.next, room) : used);
        chunks.push_back(c);
        // The chunk itself is already listed; only the walk stops.
        if (c.next < CHUNK_HEADER_BYTES) {
            break;  // the last chunk, or a next field that cannot hold a header
        }
        offset += c.next;
    }
    return chunks;
}

std::vector<std::uint8_t> FlashModel::ChunkReport() const {
    std::vector<std::uint8_t> report{flashId_, static_cast<std::uint8_t>(damaged_ ? 1 : 0)};
    bool misreport = faults_.wrongReportAfterBurn && burnt_;
    for (const SimChunk& c : Chunks()) {
        if (report.size() >= REPORT_HEAD_BYTES + REPORT_MAX_RECORDS * CHUNK_HEADER_BYTES) {
            break;
        }
        const auto* h = flash_.data() + c.offset;
        report.insert(report.end(), h, h + CHUNK_HEADER_BYTES);
        if (misreport && c.offset >= burntFrom_ && c.offset < burntTo_) {
            // The first chunk the last burn wrote is listed with a CRC it does not have.
            report[report.size() - CHUNK_HEADER_BYTES + CHUNK_CRC_LAST_BYTE] ^= 0x01;
            misreport = false;
        }
    }
    return report;
}

// A refused address leaves the layout in progress untouched; an accepted one discards it.
ResultCode FlashModel::SetAddress(std::uint32_t address) {
    if (address >= flash_.size()) {
        return STB_ADDRESS_OVERFLOW;
    }
    addressSet_ = true;
    start_ = address;
    assembled_.clear();
    return RC_SUCCESS;
}

ResultCode FlashModel::CheckRoom(std::uint64_t count) const {
    if (!addressSet_) {
        return STB_ADDRESS_NOT_INIT;
    }
    if (assembled_.size() + count > ramSize_) {
        return STB_NOT_ENOUGH_BUFFER;
    }
    // With a 2 MiB flash and start 0x1F0000, 65536 bytes still fit and 65537 do not, counting what
    // is already assembled.
    if (start_ + assembled_.size() + count > flash_.size()) {
        return STB_ADDRESS_OVERFLOW;
    }
    return RC_SUCCESS;
}

ResultCode FlashModel::Move(std::uint32_t chunkId, std::uint32_t span) {
    if (!addressSet_) {
        return STB_ADDRESS_NOT_INIT;
    }
    const auto chunks = Chunks();
    const auto found = std::find_if(chunks.begin(), chunks.end(),
                                    [&](const SimChunk& c) { return c.id == chunkId; });
    if (found == chunks.end()) {
        return STB_CHUNK_NOT_FOUND;
    }
    // The source is the flash, not the layout, so a chunk can be moved whatever has been assembled
    // so far.
    const std::uint64_t used = std::min<std::uint64_t>(
        CHUNK_CRC_START + std::uint64_t{found->length}, flash_.size() - found->offset);
    if (span != 0 && used > span) {
        return STB_PARAMETER_ERROR;  // the chunk would not fit the place it is given
    }
    const std::uint64_t placed = span != 0 ? span : used;
    if (const ResultCode rc = CheckRoom(placed); rc != RC_SUCCESS) {
        return rc;
    }
    const std::size_t at = assembled_.size();
    // A chunk with extent 4096 moved into a span of 8192 gives 4096 copied bytes and 4096 bytes of
    // 0xFF. Span 0 places just the used bytes, without padding.
    const std::uint32_t copied = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(span != 0 ? std::min<std::uint64_t>(found->extent, span) : used,
                                flash_.size() - found->offset));
    const auto* from = flash_.data() + found->offset;
    assembled_.insert(assembled_.end(), from, from + copied);
    assembled_.resize(at + placed, 0xFF);
    // The distance to the next header is the new span, and 0 marks the last chunk. The field lies
    // before byte 16, so the chunk's CRC does not cover it.
    StoreBe32(assembled_.data() + at + CHUNK_NEXT_OFFSET_FIELD, span);
    return RC_SUCCESS;
}

ResultCode FlashModel::CheckTransfer(std::int64_t length) const {
    if (!addressSet_) {
        return STB_ADDRESS_NOT_INIT;
    }
    if (length < 0) {
        return STB_PARAMETER_ERROR;
    }
    return CheckRoom(static_cast<std::uint64_t>(length));
}

void FlashModel::Place(const std::uint8_t* bytes, std::size_t count) {
    assembled_.insert(assembled_.end(), bytes, bytes + count);
}

// A transfer of 0 bytes passes CheckTransfer but leaves nothing to burn.
ResultCode FlashModel::CheckBurn() const {
    return addressSet_ && !assembled_.empty() ? RC_SUCCESS : STB_NOTHING_TO_BURN;
}

void FlashModel::Burn() {
    const std::uint32_t end = start_ + assembledBytes();
    if (!faults_.burnWritesNothing) {
        std::lock_guard lock(flashMutex_);
        std::copy(assembled_.begin(), assembled_.end(), flash_.begin() + start_);
        // The flip applies to the byte just copied, so repeated burns do not add up.
        for (const std::uint32_t cell : faults_.badCells) {
            if (cell >= start_ && cell < end) {
                flash_[cell] ^= BAD_CELL_BIT;
            }
        }
    }
    burnt_ = true;
    burntFrom_ = start_;
    burntTo_ = end;
    // A burn that rewrites the code area from its first chunk on repairs the slave data.
    const auto chunks = Chunks();
    // The chain was read after the copy, so the first chunk's next field is the one now in the
    // flash.
    if (damaged_ && !chunks.empty() && start_ <= chunks.front().next) {
        damaged_ = false;
    }
    ForgetLayout();
}

void FlashModel::PowerOn(std::vector<std::uint8_t> flash) {
    {
        std::lock_guard lock(flashMutex_);
        flash_ = std::move(flash);
    }
    damaged_ = factoryDamaged_;
    // burntFrom_ and burntTo_ may keep old values, since they are read only while burnt_ is set.
    burnt_ = false;
    ForgetLayout();
}

void FlashModel::ForgetLayout() {
    addressSet_ = false;
    start_ = 0;
    assembled_.clear();
}

}  // namespace stb::sim
