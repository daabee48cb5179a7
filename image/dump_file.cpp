// Creating and writing the dump output file.
#include "image/dump_file.h"

namespace stb {
namespace {

constexpr const char* ENTER_FILE_TEXT = "Please enter file!";
constexpr const char* CANNOT_OPEN_TEXT = "Can not open file!";

}  // namespace

DumpFile::~DumpFile() {
    // The result is lost here, so a caller that must know whether the data reached the file has to
    // call Close itself first.
    Close();
}

bool DumpFile::Create(const std::string& path) {
    // A file still open from an earlier call is closed first, or its handle would be leaked.
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

bool DumpFile::Write(const std::uint8_t* bytes, std::size_t count) {
    return file_ != nullptr && std::fwrite(bytes, 1, count, file_) == count;
}

bool DumpFile::Close() {
    if (file_ == nullptr) {
        return true;
    }
    // fclose writes out what is still buffered, so a full disk may show only here. The handle is
    // unusable even after a failure, hence it is nulled either way.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed;
}

int PrepareDumpFile(std::string& filePath, DumpFile& file, UserPrompt& prompt) {
    if (filePath.empty()) {
        prompt.ShowMessage(
            {MessageOwner::Page, ENTER_FILE_TEXT, "Warning", MessageIcon::Exclamation});
        return 0;
    }
    if (!file.Create(filePath)) {
        prompt.ShowMessage(
            {MessageOwner::Page, CANNOT_OPEN_TEXT, "Warning", MessageIcon::Exclamation});
        filePath.clear();
        return 0;
    }
    return 1;
}

}  // namespace stb
