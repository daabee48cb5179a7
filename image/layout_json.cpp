// The JSON form of an image layout. Every value is type-checked before it is read, so that no
// exception leaves the parser.
#include "image/layout_json.h"

#include "image/image_chain.h"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

namespace stb {
namespace {

using nlohmann::json;

// Turns layout JSON into an ImageLayout from the outside in: ParseImageLayout checks the top
// level, then ReadChunk fills one ChunkLayout per list element and leaves its data to
// ReadChunkData. The image size is read before the chunks because it is the upper limit for their
// sizes and distances. The first error ends the parse with false and a reason, and layout may then
// be partly filled. Keys outside these sets are refused, so a misspelt key is not silently
// ignored.
const std::set<std::string> CHUNK_KEYS = {"id",   "name", "version", "file",
                                          "fill", "size", "crc",     "next"};
const std::set<std::string> TOP_KEYS = {"size", "chunks"};
constexpr std::uint64_t MAX_FILL_BYTE = 0xFF;

// Negative numbers, fractions and other JSON types are refused. number may already be overwritten
// when the result is false, so callers use it only after true.
bool ReadNumber(const json& value, std::uint64_t max, std::uint64_t& number) {
    if (value.is_number_unsigned()) {
        number = value.get<std::uint64_t>();
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        int base = 10;
        std::size_t skip = 0;
        // A bare "0x" is too short for base 16; read as decimal it stops at the x and is refused.
        // "0x10000" gives 65536, while "010" is decimal 10, not octal.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            skip = 2;
        }
        const char* first = text.data() + skip;
        const char* last = text.data() + text.size();
        const auto [end, fault] = std::from_chars(first, last, number, base);
        // from_chars succeeds even if it stops early, so end is checked too: "12k" would otherwise
        // read as 12. A sign, a leading space or a value past 64 bits is a fault.
        if (fault != std::errc() || end != last || first == last) {
            return false;
        }
    } else {
        return false;
    }
    return number <= max;
}

// A missing key succeeds with an empty text. The contains test must come first, since operator[]
// on a const json needs a key that exists.
bool ReadText(const json& object, const char* key, std::string& text) {
    if (!object.contains(key)) {
        text.clear();
        return true;
    }
    if (!object[key].is_string()) {
        return false;
    }
    text = object[key].get<std::string>();
    return true;
}

// object must be a JSON object, which both callers check beforehand, because it.key() throws for
// other types.
bool UnknownKey(const json& object, const std::set<std::string>& known, std::string& key) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (known.count(it.key()) == 0) {
            key = it.key();
            return true;
        }
    }
    return false;
}

bool Refuse(std::string& error, std::string reason) {
    error = std::move(reason);
    return false;
}

// The short names are matched first, since ReadNumber would refuse them for the trailing M.
// "0x200000" passes as well, being 2097152.
bool ReadImageSize(const json& value, std::uint64_t& size) {
    if (value.is_string() && value.get_ref<const std::string&>() == "2M") {
        size = IMAGE_SIZE_2M;
        return true;
    }
    if (value.is_string() && value.get_ref<const std::string&>() == "4M") {
        size = IMAGE_SIZE_4M;
        return true;
    }
    return ReadNumber(value, IMAGE_SIZE_4M, size) &&
           (size == IMAGE_SIZE_2M || size == IMAGE_SIZE_4M);
}

bool ReadChunkData(const json& object, std::uint64_t imageSize, const LayoutFileLoader& loadFile,
                   const std::string& where, ChunkLayout& chunk, std::string& error) {
    const bool fromFile = object.contains("file");
    const bool filled = object.contains("fill");
    // Equal flags mean that both keys are given or neither is, so one comparison refuses both
    // cases.
    if (fromFile == filled) {
        return Refuse(error, where + ": give exactly one of \"file\" and \"fill\"");
    }
    if (fromFile) {
        if (object.contains("size")) {
            return Refuse(error, where + ": \"size\" goes with \"fill\", not with \"file\"");
        }
        if (!object["file"].is_string()) {
            return Refuse(error, where + ": \"file\" must be a text");
        }
        std::string loadError;
        if (!loadFile(object["file"].get<std::string>(), chunk.data, loadError)) {
            return Refuse(error, where + ": " + loadError);
        }
        // This limits the chunk on its own; the sum of all chunks is not looked at here.
        if (chunk.data.size() > imageSize) {
            return Refuse(error, where + ": its data file is larger than the image");
        }
        return true;
    }
    std::uint64_t fill = 0;
    std::uint64_t size = 0;
    if (!ReadNumber(object["fill"], MAX_FILL_BYTE, fill)) {
        return Refuse(error, where + ": \"fill\" must be a byte value 0 to 255");
    }
    if (!object.contains("size") || !ReadNumber(object["size"], imageSize, size)) {
        return Refuse(error, where + ": \"fill\" needs a \"size\" no larger than the image");
    }
    // Both casts keep the value: fill is at most 255 and size at most the image size, which also
    // bounds the memory taken. A size of 0 gives empty data.
    chunk.data.assign(static_cast<std::size_t>(size), static_cast<std::uint8_t>(fill));
    return true;
}

bool ReadChunk(const json& object, std::size_t k, std::uint64_t imageSize,
               const LayoutFileLoader& loadFile, ChunkLayout& chunk, std::string& error) {
    const std::string where = "chunk " + std::to_string(k);
    if (!object.is_object()) {
        return Refuse(error, where + ": must be an object");
    }
    std::string key;
    if (UnknownKey(object, CHUNK_KEYS, key)) {
        return Refuse(error, where + ": unknown key \"" + key + "\"");
    }
    std::uint64_t number = 0;
    if (!object.contains("id") || !ReadNumber(object["id"], UINT32_MAX, number)) {
        return Refuse(error, where + ": \"id\" must be a 32-bit number");
    }
    // The UINT32_MAX limit above makes this cast lossless.
    chunk.id = static_cast<std::uint32_t>(number);
    if (!ReadText(object, "name", chunk.name) || !ReadText(object, "version", chunk.version)) {
        return Refuse(error, where + ": \"name\" and \"version\" must be texts");
    }
    // size() counts bytes, not characters, so a text with multi-byte UTF-8 letters reaches the
    // limit sooner.
    if (chunk.name.size() > HEADER_TEXT_SIZE || chunk.version.size() > HEADER_TEXT_SIZE) {
        return Refuse(error, where + ": \"name\" and \"version\" hold at most 16 bytes");
    }
    // Without the key, withCrc keeps its default; "CRC" leaves it alone too, and only "NCRC"
    // clears it. Case matters.
    if (object.contains("crc")) {
        const json& crc = object["crc"];
        if (crc.is_string() && crc.get_ref<const std::string&>() == "NCRC") {
            chunk.withCrc = false;
        } else if (!(crc.is_string() && crc.get_ref<const std::string&>() == "CRC")) {
            return Refuse(error, where + ": \"crc\" must be \"CRC\" or \"NCRC\"");
        }
    }
    if (object.contains("next")) {
        if (!ReadNumber(object["next"], imageSize, number)) {
            return Refuse(error, where + ": \"next\" must be a number no larger than the image");
        }
        chunk.nextOffset = static_cast<std::uint32_t>(number);
    }
    return ReadChunkData(object, imageSize, loadFile, where, chunk, error);
}

}  // namespace

bool ParseImageLayout(const std::string& text, const LayoutFileLoader& loadFile,
                      ImageLayout& layout, std::string& error) {
    layout = ImageLayout{};
    // The last argument turns exceptions off: bad text yields a discarded value, which has to be
    // tested before anything is read from it.
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        return Refuse(error, "the layout is not valid JSON");
    }
    if (!document.is_object()) {
        return Refuse(error, "the layout must be a JSON object");
    }
    std::string key;
    if (UnknownKey(document, TOP_KEYS, key)) {
        return Refuse(error, "unknown key \"" + key + "\"");
    }
    if (!document.contains("size") || !ReadImageSize(document["size"], layout.imageSize)) {
        return Refuse(error, "\"size\" must be \"2M\", \"4M\", 2097152 or 4194304");
    }
    if (!document.contains("chunks") || !document["chunks"].is_array() ||
        document["chunks"].empty()) {
        return Refuse(error, "\"chunks\" must be a list of at least one chunk");
    }
    const json& chunks = document["chunks"];
    if (chunks.size() > MAX_IMAGE_CHUNKS) {
        return Refuse(error, "an image holds at most 16 chunks");
    }
    // Sized up front so that index k, counted from 0, names the same chunk in the JSON, in layout
    // and in error texts.
    layout.chunks.resize(chunks.size());
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        if (!ReadChunk(chunks[k], k, layout.imageSize, loadFile, layout.chunks[k], error)) {
            return false;
        }
    }
    return true;
}

}  // namespace stb
