// Where a dump goes. Next only checks that the output can be created; the dump is written to a
// temporary file beside it and renamed over the output once complete, so a failed dump leaves
// an earlier file as it was and no partial file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stb {

class DumpOutput {
  public:
    // Checks that a file can be created at path (in the folder it names); false with why.
    bool Prepare(const std::string& path, std::string& why);
    // Writes length bytes to a temporary file beside the output, flushes it to disk and renames
    // it over the output. Every error is checked; on failure nothing is left behind.
    bool Commit(const std::uint8_t* data, std::size_t length, std::string& why);
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace stb
