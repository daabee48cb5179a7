// Reads an image layout from JSON text: the image size and, per chunk, its id, name, version,
// data (a file or a fill byte) and whether it carries a CRC. Works on a plain string; the files
// that chunk data comes from are read through the caller's loader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/image_builder.h"

namespace stb {

// Reads the file a chunk's data comes from; false with a reason when it cannot.
using LayoutFileLoader = std::function<bool(const std::string& path,
                                            std::vector<std::uint8_t>& bytes, std::string& error)>;

// Parses text into layout; false with a reason that names the offending chunk and key.
//
// {"size": "2M" | "4M" | 2097152 | 4194304,
//  "chunks": [{"id": "0x01FE0100", "name": "serial", "version": "HW7726",
//              "file": "sn.bin"  |  "fill": "0xFF", "size": 4096,
//              "crc": "CRC" | "NCRC",            (optional, CRC by default)
//              "next": "0x10000"}]}              (optional distance to the next header)
// Numbers are JSON numbers or strings, decimal or with a 0x prefix.
bool ParseImageLayout(const std::string& text, const LayoutFileLoader& loadFile,
                      ImageLayout& layout, std::string& error);

}  // namespace stb
