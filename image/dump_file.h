// The output file of a dump: created (or emptied) when the person leaves the setup page in Dump
// Flash mode, kept open until the dump job has written the receiver's flash into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/user_prompt.h"

namespace stb {

class DumpFile {
  public:
    DumpFile() = default;
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;
    ~DumpFile();

    // Creates path, or empties it when it exists, for writing.
    bool Create(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    // Appends count bytes; false when not all were written.
    bool Write(const std::uint8_t* bytes, std::size_t count);
    // Flushes and closes; false when written data may be lost.
    bool Close();

  private:
    std::FILE* file_ = nullptr;
};

// Next in Dump Flash mode, after the page's controls were taken into filePath. Returns 1 with
// file open; 0 when a warning was shown ("Please enter file!", or "Can not open file!" with
// filePath emptied) and the page stays.
int PrepareDumpFile(std::string& filePath, DumpFile& file, UserPrompt& prompt);

}  // namespace stb
