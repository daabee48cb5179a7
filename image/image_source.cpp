// Image bytes from a file (stdio with 64-bit offsets, every call checked) or from memory.
#include "image/image_source.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace stb {

ImageFile::~ImageFile() {
    Close();
}

bool ImageFile::Open(const std::string& path) {
    Close();
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        return false;
    }
    // A folder or a device opens too, but has no length to speak of.
    struct stat status {};
    if (fstat(fileno(file_), &status) != 0 || !S_ISREG(status.st_mode)) {
        Close();
        return false;
    }
    if (fseeko(file_, 0, SEEK_END) != 0) {
        Close();
        return false;
    }
    const off_t end = ftello(file_);
    if (end < 0) {
        Close();
        return false;
    }
    length_ = static_cast<std::uint64_t>(end);
    return true;
}

void ImageFile::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);  // read-only: nothing is lost when closing fails
        file_ = nullptr;
    }
    length_ = 0;
}

std::size_t ImageFile::ReadAt(std::uint64_t offset, std::uint8_t* destination, std::size_t count) {
    if (file_ == nullptr ||
        offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return 0;
    }
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
        return 0;
    }
    return std::fread(destination, 1, count, file_);
}

std::size_t MemoryImage::ReadAt(std::uint64_t offset, std::uint8_t* destination,
                                std::size_t count) {
    if (offset >= bytes_.size()) {
        return 0;
    }
    const std::size_t available = bytes_.size() - static_cast<std::size_t>(offset);
    const std::size_t taken = std::min(count, available);
    std::memcpy(destination, bytes_.data() + offset, taken);
    return taken;
}

bool WriteImageFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace stb
