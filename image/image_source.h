// Where image bytes are read from: an image file on disk, or bytes in memory (an image being
// built, before it is written). The checks read through this so that both see the same rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace stb {

class ImageSource {
  public:
    virtual ~ImageSource() = default;

    virtual std::uint64_t Length() const = 0;

    // Reads up to count bytes at offset; returns how many were read (fewer at the end or on a
    // read error).
    virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* destination,
                               std::size_t count) = 0;
};

// An image file opened for reading; closed when the object goes.
class ImageFile : public ImageSource {
  public:
    ImageFile() = default;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ~ImageFile() override;

    // Opens a regular file for reading and learns its length; false when either fails.
    bool Open(const std::string& path);
    void Close();
    // Why the last Open failed, in the system's words; empty after a successful one.
    const std::string& openError() const { return openError_; }

    std::uint64_t Length() const override { return length_; }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* destination, std::size_t count) override;

  private:
    std::FILE* file_ = nullptr;
    std::uint64_t length_ = 0;
    std::string openError_;
};

// Bytes held by the caller, read as if they were a file.
class MemoryImage : public ImageSource {
  public:
    explicit MemoryImage(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    std::uint64_t Length() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* destination, std::size_t count) override;

  private:
    const std::vector<std::uint8_t>& bytes_;
};

// Writes bytes to path whole: an earlier file there is replaced only once the new one is
// complete. False when any step fails.
bool WriteImageFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace stb
