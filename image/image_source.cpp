// Image bytes from a file (read at 64-bit offsets, every call checked) or from memory.
#include "image/image_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/file_access.h"

namespace stb {

// Gives the image checks one way to read bytes by offset, from an open file or from memory. Both
// readers report the number of bytes delivered, and a caller detects failure by a count below what
// it asked for. ImageFile owns its handle and closes it on reopening and on destruction.
ImageFile::~ImageFile() {
    Close();
}

bool ImageFile::Open(const std::string& path) {
    std::string why;
    return Open(path, why);
}

bool ImageFile::Open(const std::string& path, std::string& why) {
    // Without this, opening a second file would leak the first handle.
    Close();
    file_ = OpenRegularFile(path, length_, why);
    return file_ != nullptr;
}

void ImageFile::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);  // read-only: nothing is lost when closing fails
        file_ = nullptr;
    }
    length_ = 0;
}

std::size_t ImageFile::ReadAt(std::uint64_t offset, std::uint8_t* destination, std::size_t count) {
    // Each read seeks first, so calls may come in any order.
    if (file_ == nullptr || !SeekFile(file_, offset)) {
        return 0;
    }
    return std::fread(destination, 1, count, file_);
}

std::size_t MemoryImage::ReadAt(std::uint64_t offset, std::uint8_t* destination,
                                std::size_t count) {
    // Tested first, so the subtraction below cannot wrap. With 200 bytes, a read of 128 at offset
    // 150 delivers 50.
    if (offset >= bytes_.size()) {
        return 0;
    }
    const std::size_t available = bytes_.size() - static_cast<std::size_t>(offset);
    const std::size_t taken = std::min(count, available);
    std::memcpy(destination, bytes_.data() + offset, taken);
    return taken;
}

bool WriteImageFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string& why) {
    return ReplaceFileContents(path, bytes.data(), bytes.size(), why);
}

}  // namespace stb
