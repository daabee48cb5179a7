// fuzz_seed_corpus DIR: writes the seed corpora of the fuzz targets into DIR/<target>/ from the
// images, frames and replies that the tests and the simulator build: legal images shrunk to a
// few KiB, each kind of broken chain, truncated chains, texts holding terminal escapes, frames
// of every type, chunk reports, echo replies and JSON layouts. The files are small; the whole
// corpus stays well under 2 MiB.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/big_endian.h"
#include "common/crc32.h"
#include "image/image_builder.h"
#include "protocol/echo_replies.h"
#include "protocol/stb_info.h"
#include "sim/sim_frame.h"

namespace {

using namespace stb;
using Bytes = std::vector<std::uint8_t>;

// Builds seed inputs in memory and writes them as small files, one folder for each fuzz target.
// Little helpers make byte strings that Cat joins into frames, reports and replies, and Write
// stores the result under g_root. The broken images start from one small legal chain and change it
// either in the layout, before Build runs, or in the finished bytes, after the CRCs are in place.
// main must set g_root and build the CRC table before it calls the writers, and it hands one chunk
// report to three of them.
constexpr std::uint32_t MINI_IMAGE_SIZE = 0x2000;
// The distance from one header to the next. The five chunks of the mini image thus start at 0,
// 0x400, 0x800, 0xC00 and 0x1000, and the tests below use multiples of it to find a header.
constexpr std::uint32_t MINI_SPAN = 0x400;
constexpr std::size_t FACTORY_PREFIX_SIZE = 0x10000 + 0x200;  // boot chunk and the SN header

std::filesystem::path g_root;

// Texts that would set a terminal's title and clear its screen, were they printed raw.
constexpr const char* ESCAPING_NAME = "\x1b]0;title\x07";
// The literal is split because a hex escape takes in every hex digit that follows: "\x9b31m" would
// be read as one escape, \x9b31, and not as the byte 0x9B followed by "31m".
constexpr const char* ESCAPING_VERSION =
    "\x1b[2J\x9b"
    "31m\r";

void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::filesystem::path dir = g_root / target;
    std::filesystem::create_directories(dir);
    // Truncating lets a second run into the same folder replace a longer file without leaving its
    // old tail.
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The first argument is taken by value, so the caller's bytes stay unchanged and one body can go
// into several seeds.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Be32(std::uint32_t value) {
    Bytes out(4);
    StoreBe32(out.data(), value);
    return out;
}

Bytes CrcOf(const Bytes& bytes) {
    return Be32(Crc32Of(bytes.data(), bytes.size()));
}

// --- images ---

ChunkLayout MiniChunk(std::uint32_t id, const char* name, const char* version, std::uint32_t seed,
                      bool withCrc = true) {
    // 512 bytes of data leave the other half of the 1 KiB span for the header. The last field, the
    // length, is left to the builder unless a seed overrides it.
    return {id, name, version, PatternData(MINI_SPAN / 2, seed), withCrc, MINI_SPAN, std::nullopt};
}

// The factory image's chain with every span shrunk to 1 KiB.
ImageLayout MiniFactoryLayout() {
    ImageLayout layout;
    layout.imageSize = MINI_IMAGE_SIZE;
    // The last chunk gives no next offset, which ends the chain, and carries no CRC; the seeds
    // that alter its length or its next offset rely on its place at 0x1000.
    layout.chunks = {
        MiniChunk(FACTORY_BOOT_ID, "bootloader", FACTORY_BOOT_VERSION, 1),
        MiniChunk(SN_CHUNK_ID, "serial", FACTORY_SN_VERSION, 2),
        MiniChunk(FACTORY_KERNEL_ID, "kernel", "K2.4.27", 3),
        MiniChunk(FACTORY_APP_ID, "application", "A1.10", 4),
        {FACTORY_USERDATA_ID, "userdata", "D1", Bytes(0x100, 0x00), false, std::nullopt,
         std::nullopt},
    };
    return layout;
}

Bytes Build(const ImageLayout& layout) {
    BuiltImage image;
    std::string error;
    // A seed may describe an illegal chain, but BuildImage must still accept its layout. A refusal
    // ends the program with status 1, and the seeds after it are not written.
    if (!BuildImage(layout, image, error)) {
        std::fprintf(stderr, "seed layout refused: %s\n", error.c_str());
        std::exit(1);
    }
    return image.bytes;
}

void WriteImages() {
    const std::string t = "image_chain_fuzzer";
    const Bytes mini = Build(MiniFactoryLayout());
    Write(t, "mini_factory", mini);
    // Truncated chains: the length rule would refuse them first, the chain check must not care.
    Write(t, "mini_factory_cut_in_third_header",
          Bytes(mini.begin(), mini.begin() + 2 * MINI_SPAN + 64));
    Write(t, "mini_factory_cut_in_first_data", Bytes(mini.begin(), mini.begin() + 300));
    Write(t, "header_only", Bytes(mini.begin(), mini.begin() + CHUNK_HEADER_SIZE));
    Write(t, "shorter_than_a_header", Bytes(mini.begin(), mini.begin() + 100));
    {
        const Bytes factory = Build(FactoryImageLayout());
        // Only the first 0x10200 bytes are kept, the boot chunk's span and the start of the next
        // chunk, so the seed stays at about 64 KiB.
        Write(t, "factory_prefix", Bytes(factory.begin(), factory.begin() + FACTORY_PREFIX_SIZE));
    }
    {
        ImageLayout single;
        single.imageSize = MINI_IMAGE_SIZE;
        single.chunks = {
            {0x08F79990, "loader", "L1", PatternData(0x300, 9), true, std::nullopt, std::nullopt}};
        Write(t, "single_chunk_image", Build(single));
    }
    {
        ImageLayout layout = MiniFactoryLayout();
        // Inserted between the serial and kernel chunks, it moves the kernel from 0x800 to 0xC00.
        // Six spans still fit in the eight that the image holds.
        layout.chunks.insert(layout.chunks.begin() + 2, MiniChunk(0x05FA0000, "hidden", "H", 5));
        Write(t, "never_listed_chunk", Build(layout));
    }
    {
        ImageLayout layout = MiniFactoryLayout();
        // The second byte should be the complement of the first, as in 0x05FA0000, where 05 goes
        // with FA. Here 01 meets FF instead of FE.
        layout.chunks[1].id = 0x01FF0100;
        Write(t, "bad_id_complement", Build(layout));
    }
    {
        Bytes bytes = mini;
        // One bit flips in the third chunk's data, after its header at 0x800. The image is already
        // built, so the stored CRC no longer matches.
        bytes[2 * MINI_SPAN + CHUNK_HEADER_SIZE + 5] ^= 0x40;
        Write(t, "crc_mismatch", bytes);
    }
    {
        ImageLayout layout = MiniFactoryLayout();
        // The length counts from a point inside the header, not from its start, so 1016 runs past
        // the next header although it is below the span of 1024.
        layout.chunks[2].length = MINI_SPAN - 8;
        Write(t, "length_over_next", Build(layout));
    }
    {
        Bytes bytes = mini;
        // The same copy serves two seeds: the first is on disk before the second value, 4 MiB and
        // one byte, overwrites the field.
        StoreBe32(bytes.data() + HEADER_NEXT_OFFSET, 8);
        Write(t, "next_below_16", bytes);
        StoreBe32(bytes.data() + HEADER_NEXT_OFFSET, IMAGE_SIZE_4M + 1);
        Write(t, "next_beyond_flash", bytes);
    }
    {
        // The last chunk points on to where no whole header fits: the chain ends there.
        ImageLayout layout = MiniFactoryLayout();
        // This gives 0xFC0, so the chunk at 0x1000 points to 0x1FC0, just 64 bytes before the end
        // of the file.
        layout.chunks.back().nextOffset = MINI_IMAGE_SIZE - 4 * MINI_SPAN - 64;
        Write(t, "chain_never_ends_inside_file", Build(layout));
    }
    {
        ImageLayout layout;
        layout.imageSize = 17 * 0x100;
        // Seventeen headers stand 0x100 apart. The first sixteen point on and the last ends the
        // chain; even-numbered chunks carry a CRC and odd ones do not, so both kinds are walked.
        for (std::uint32_t i = 0; i < 17; ++i) {
            layout.chunks.push_back(
                {i == 0 ? FACTORY_BOOT_ID : 0x02FD0000 + i, "c" + std::to_string(i), "",
                 PatternData(0x40, i), i % 2 == 0,
                 i + 1 < 17 ? std::optional<std::uint32_t>(0x100) : std::nullopt, std::nullopt});
        }
        Write(t, "seventeen_chunks", Build(layout));
    }
    {
        Bytes bytes = mini;
        // The last chunk, at 0x1000, claims 1 MiB in an 8 KiB file. It was built without a CRC, so
        // a number is stored in that field to have it treated as a chunk with one.
        StoreBe32(bytes.data() + 4 * MINI_SPAN + HEADER_LENGTH_OFFSET, 0x100000);
        StoreBe32(bytes.data() + 4 * MINI_SPAN + HEADER_CRC_OFFSET, 0x12345678);
        Write(t, "data_beyond_file", bytes);
        // Without a CRC the data was once not bounded by the file at all.
        StoreBe32(bytes.data() + 4 * MINI_SPAN + HEADER_LENGTH_OFFSET, 0xFFFFFF00);
        // With the no-CRC mark the length must be bounded by itself. Added to 0x1000 in 32 bits,
        // 0xFFFFFF00 would wrap to 0xF00 and seem to lie inside the file.
        StoreBe32(bytes.data() + 4 * MINI_SPAN + HEADER_CRC_OFFSET, NCRC_MARK);
        Write(t, "ncrc_data_beyond_file", bytes);
    }
    {
        ImageLayout layout = MiniFactoryLayout();
        // The offset is 0x1001, so the chunk at 0x1000 points to 0x2001, one byte past the end;
        // 0x1000 would land exactly on the end.
        layout.chunks.back().nextOffset = MINI_IMAGE_SIZE - 4 * MINI_SPAN + 1;
        Write(t, "next_beyond_file", Build(layout));
    }
    {
        ImageLayout layout = MiniFactoryLayout();
        layout.chunks[1].version = ESCAPING_VERSION;
        layout.chunks[2].name = ESCAPING_NAME;
        Write(t, "escape_sequences_in_texts", Build(layout));
    }
}

// --- packet frames ---

Bytes Ordinary(std::uint8_t type, std::uint32_t sequence, const Bytes& data) {
    return sim::BuildFrame({type, sequence, 0, data});
}

// The payload is five bytes, the status and then the value in big-endian order: status 1 with
// 0x10003 travels as 01 00 01 00 03.
Bytes Status(std::uint32_t sequence, std::uint8_t status, std::uint32_t value) {
    return Ordinary(sim::FRAME_STATUS, sequence, Cat({status}, Be32(value)));
}

// A frame whose length field announces more than travels, with a header CRC that holds.
Bytes WithLengthField(Bytes frame, std::uint32_t length) {
    constexpr std::size_t LENGTH_AT = 11;
    constexpr std::size_t COVERED_FROM = 4;
    constexpr std::size_t COVERED_BYTES = 11;
    // The length takes bytes 11 to 14 and the header CRC covers bytes 4 to 14, so the length must
    // be stored first. With a stale CRC the parser would stop there and not reach its length
    // check.
    StoreBe32(frame.data() + LENGTH_AT, length);
    StoreBe32(frame.data() + COVERED_FROM + COVERED_BYTES,
              Crc32Of(frame.data() + COVERED_FROM, COVERED_BYTES));
    return frame;
}

void WriteFrames(const Bytes& chunkReport) {
    const std::string t = "packet_frame_fuzzer";
    Write(t, "command_version", Ordinary(sim::FRAME_COMMAND, 1, Text("version\r")));
    Write(t, "status_ok", Status(1, 0, 1));
    Write(t, "status_error_receiver_code", Status(7, 1, 0x10003));
    Write(t, "status_executed", Status(7, 3, 0));
    Write(t, "request", Ordinary(sim::FRAME_REQUEST, 9, Be32(4)));
    // The data starts with a four-byte block number, so 1024 bytes of content make a data length
    // of 1028.
    Write(t, "data_block", Ordinary(sim::FRAME_DATA, 3, Cat(Be32(2), PatternData(1024, 7))));
    Write(t, "data_largest", Ordinary(sim::FRAME_DATA, 3, Cat(Be32(2), PatternData(2040, 8))));
    Write(t, "data_chunk_report", Ordinary(sim::FRAME_DATA, 2, Cat(Be32(0), chunkReport)));
    Write(t, "data_burn_report", Ordinary(sim::FRAME_DATA, 5, Cat(Be32(0), Text("B0512"))));
    Write(t, "blank_1028", sim::BuildBlankDataFrame(4, 0, 7, 1024));
    Write(t, "blank_2048", sim::BuildBlankDataFrame(4, 0, 8, 2044));
    Write(t, "empty_data", Ordinary(sim::FRAME_COMMAND, 1, {}));
    {
        Bytes bad = Status(1, 0, 1);
        // Byte 16 lies in the header CRC itself, which takes bytes 15 to 18; the fields it covers
        // stay intact.
        bad[16] ^= 0x01;
        Write(t, "header_crc_wrong", bad);
    }
    {
        Bytes bad = Ordinary(sim::FRAME_DATA, 3, Cat(Be32(2), PatternData(64, 1)));
        // Byte 30 lies beyond the header, in the block's content, so the header still checks out
        // and only the data CRC fails.
        bad[30] ^= 0x80;
        Write(t, "data_crc_wrong", bad);
    }
    {
        const Bytes frame = Ordinary(sim::FRAME_DATA, 3, Cat(Be32(2), PatternData(64, 1)));
        Write(t, "cut_in_data", Bytes(frame.begin(), frame.begin() + 40));
        // Twelve bytes end the frame just after the first byte of its length field.
        Write(t, "cut_in_header", Bytes(frame.begin(), frame.begin() + 12));
    }
    // The frame announces 2045 bytes, one more than the 2044 of data_largest, while only 16
    // travel.
    Write(t, "oversize_length",
          WithLengthField(Ordinary(sim::FRAME_DATA, 3, PatternData(16, 2)), 2045));
    // The garbage holds a whole HEAD with no frame behind it, then HE and HEA stubs that run into
    // a real tag. The hunt has to resume at the next byte to find both status frames.
    Write(t, "stream_with_garbage_and_false_tags",
          Cat(Cat(Text("xxHHEADHEHEA"), Status(2, 0, 1)), Cat(Text("HEA"), Status(2, 2, 0))));
}

// --- chunk reports and echo replies ---

Bytes ChunkRecord(std::uint32_t id, std::uint32_t length, std::uint32_t next, std::uint32_t crc,
                  const std::string& name, const std::string& version) {
    // Zeros pad the two texts. The name may take 16 bytes, from 16 to 31, before the version's
    // field begins at 32.
    Bytes record(STB_CHUNK_RECORD_SIZE, 0);
    StoreBe32(record.data(), id);
    StoreBe32(record.data() + 4, length);
    StoreBe32(record.data() + 8, next);
    StoreBe32(record.data() + 12, crc);
    std::copy(name.begin(), name.end(), record.begin() + 16);
    std::copy(version.begin(), version.end(), record.begin() + 32);
    return record;
}

Bytes FactoryReport(std::uint8_t flashId) {
    Bytes report = {flashId, 0};
    // The lengths exceed the data sizes by 0x70: 0x3070 stands for 12288 bytes, the size the
    // factory_like layout gives its boot loader.
    report = Cat(report, ChunkRecord(FACTORY_BOOT_ID, 0x3070, 0x10000, 0x11223344, "bootloader",
                                     "Q5817B010203"));
    report = Cat(report,
                 ChunkRecord(SN_CHUNK_ID, 0x170, 0x10000, 0x55667788, "serial", "HW7726SN004213"));
    report = Cat(report,
                 ChunkRecord(FACTORY_KERNEL_ID, 0xC070, 0x80000, 0x99AABBCC, "kernel", "K2.4.27"));
    report = Cat(report, ChunkRecord(FACTORY_USERDATA_ID, 0x470, 0, NO_CRC_MARK, "userdata",
                                     "0123456789abcdef"));
    return report;
}

Bytes Records(std::uint32_t count) {
    Bytes report = {17, 1};
    for (std::uint32_t i = 0; i < count; ++i) {
        report = Cat(report, ChunkRecord(0x02FD0000 + i, 0x100, 0x1000, i, "c", "v"));
    }
    return report;
}

void WriteReports(const Bytes& factoryReport) {
    const std::string t = "stb_info_fuzzer";
    Write(t, "factory_2m", factoryReport);
    Write(t, "factory_4m", FactoryReport(33));
    Write(t, "two_bytes", {20, 0});
    Write(t, "one_byte", {5});
    Write(t, "three_records_and_a_partial", Cat(Records(3), Bytes(127, 0xEE)));
    Write(t, "sixteen_records", Records(16));
    Write(t, "seventeen_records", Records(17));
    Write(t, "escape_sequences_in_texts",
          Cat({17, 0},
              ChunkRecord(FACTORY_BOOT_ID, 0x100, 0, NCRC_MARK, ESCAPING_NAME, ESCAPING_VERSION)));
}

Bytes Be16(std::uint16_t value) {
    Bytes out(2);
    StoreBe16(out.data(), value);
    return out;
}

void WriteEchoReplies(const Bytes& report) {
    const std::string t = "echo_replies_fuzzer";
    // A big-endian 16-bit length goes first, then the report, then a CRC over the report alone.
    // The selector byte 0 put before it is even, which sends the input to the info parser.
    const Bytes info =
        Cat(Cat(Be16(static_cast<std::uint16_t>(report.size())), report), CrcOf(report));
    Write(t, "info_reply", Cat({0}, info));
    Write(t, "info_reply_with_revision_marker", Cat(Cat({0}, Be16(0xB722)), info));
    Write(t, "info_reply_two_byte_report", Cat({0}, Cat(Cat(Be16(2), {5, 0}), CrcOf({5, 0}))));
    // The length announces 2049 bytes and only 16 follow, so the parser has to judge the length
    // before it looks for the data.
    Write(t, "info_reply_length_beyond_buffer", Cat({0}, Cat(Be16(2049), Bytes(16, 0))));
    const Bytes body = PatternData(1024, 3);
    // Selector 1 dumps into 4 MiB, selector 7 into 1 KiB (see the target's capacity table).
    Write(t, "dump_block", Cat({1}, Cat(Cat(Cat(Be32(5), Be32(1024)), body), CrcOf(body))));
    // Selector 7 gives 7 / 2 = 3, the fourth capacity, 1024. Block 0 with 1024 bytes fills that
    // destination to its last byte.
    Write(t, "dump_block_last_in_small_destination",
          Cat({7}, Cat(Cat(Cat(Be32(0), Be32(1024)), body), CrcOf(body))));
    // The marker travels in place of the body and the CRC covers only the marker, yet the length
    // field still says 1024, the size to be filled.
    const Bytes marker = Text(ECHO_BLANK_MARKER);
    Write(t, "dump_blank_block",
          Cat({1}, Cat(Cat(Cat(Be32(3), Be32(1024)), marker), CrcOf(marker))));
    const Bytes shortBody = PatternData(12, 4);
    Write(t, "dump_block_of_twelve",
          Cat({1}, Cat(Cat(Cat(Be32(9), Be32(12)), shortBody), CrcOf(shortBody))));
    Write(t, "dump_block_too_long", Cat({1}, Cat(Cat(Be32(0), Be32(1025)), body)));
    Write(t, "dump_block_cut_short", Cat({1}, Cat(Cat(Be32(0), Be32(1024)), Bytes(100, 1))));
}

// --- layouts ---

void WriteLayouts() {
    // The target's loader reads a file name as a byte count, so "12288" stands for 12288 bytes of
    // filler and "data.bin" cannot be read.
    const std::string t = "layout_json_fuzzer";
    auto put = [&](const std::string& name, const std::string& text) {
        Write(t, name, Text(text));
    };
    put("factory_like", R"({"size": "2M", "chunks": [
  {"id": "0xE3000010", "name": "bootloader", "version": "Q5817B010203", "file": "12288",
   "next": "0x10000"},
  {"id": "0x01FE0100", "name": "serial", "version": "HW7726SN004213", "fill": "0x5A",
   "size": 256, "next": "0x10000"},
  {"id": "0x02FD0200", "name": "kernel", "version": "K2.4.27", "file": "49152", "next": 524288},
  {"id": "0x04FB0100", "name": "userdata", "fill": 0, "size": 1024, "crc": "NCRC"}]})");
    put("four_mebibytes_one_chunk",
        R"({"size": 4194304, "chunks": [{"id": "0x08F79990", "name": "all", "file": "4096"}]})");
    put("unreadable_file", R"({"size": "2M", "chunks": [{"id": 1, "file": "data.bin"}]})");
    // 4194305 is 4 MiB and one byte, the largest count the loader grants, so the file loads and
    // its size is left for the later steps to judge.
    put("file_larger_than_image", R"({"size": "2M", "chunks": [{"id": 1, "file": "4194305"}]})");
    // 0x200001 lies one byte beyond the 2 MiB image.
    put("next_beyond_image",
        R"({"size": "2M", "chunks": [{"id": 1, "fill": 0, "size": 1, "next": "0x200001"}]})");
    put("illegal_chain_refused",
        R"({"size": "2M", "chunks": [{"id": 1, "fill": 0, "size": 1, "next": 256},
            {"id": "0x01FF0100", "fill": 1, "size": 4}]})");
    put("escape_sequences_in_texts",
        R"({"size": "2M", "chunks": [{"id": 1, "name": "\u001b]0;t\u0007",
            "version": "\u001b[2J\u009b", "fill": 0, "size": 1}]})");
    put("not_json", "{\"size\": ");
    put("nested", std::string(64, '[') + std::string(64, ']'));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_corpus DIR\n");
        return 2;
    }
    g_root = argv[1];
    // Needed before the writers run, since CrcOf and WithLengthField compute checksums directly.
    BuildCrc32Table();
    const Bytes report = FactoryReport(5);
    WriteImages();
    WriteFrames(report);
    WriteReports(report);
    WriteEchoReplies(report);
    WriteLayouts();
    return 0;
}
