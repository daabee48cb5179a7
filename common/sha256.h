// SHA-256 of bytes and of a file, so that a record or a catalogue names exactly which image went
// out. Plain code of our own: the system has no crypto library, and a digest is all it needs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace stb {

class Sha256 {
  public:
    Sha256();
    void Update(const std::uint8_t* bytes, std::size_t count);
    // The digest as 64 lower-case hex digits. Ends the hash; Update must not follow.
    std::string FinishHex();

  private:
    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t blockUsed_ = 0;
    std::uint64_t totalBytes_ = 0;
};

std::string Sha256Hex(const std::uint8_t* bytes, std::size_t count);

// The digest of the file at path and its size in bytes; false when it cannot be read whole.
bool Sha256OfFile(const std::string& path, std::string& hex, std::uint64_t& size);

}  // namespace stb
