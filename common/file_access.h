// Files by UTF-8 name on every platform: reading a regular file at 64-bit offsets, and writing a
// file whole by putting a complete, flushed copy in its place. The platform half lives in
// file_access_<platform>.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace stb {

// Opens a regular file for reading and learns its length; null when it is missing, unreadable or
// not a regular file (a folder or a device opens too, but has no length to speak of), with why
// in the system's words.
std::FILE* OpenRegularFile(const std::string& path, std::uint64_t& length, std::string& why);

// Moves to offset of a file from OpenRegularFile; false when that fails.
bool SeekFile(std::FILE* file, std::uint64_t offset);

// Checks that path can be replaced: if it exists it is a regular file this user may write, and a
// new file can be created beside it. Creates nothing that stays; false with why.
bool CheckReplaceable(const std::string& path, std::string& why);

// Writes length bytes to a new file beside path, flushes it to the disk and puts it in path's
// place in one step, keeping an existing file's permissions. On failure path is as it was and
// nothing is left behind; false with why.
bool ReplaceFileContents(const std::string& path, const std::uint8_t* data, std::size_t length,
                         std::string& why);

}  // namespace stb
