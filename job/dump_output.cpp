// The dump's output file: a probe at Next, then a complete, flushed file put in its place only
// once the whole dump is in it.
#include "job/dump_output.h"

#include "common/file_access.h"

namespace stb {

bool DumpOutput::Prepare(const std::string& path, std::string& why) {
    path_.clear();
    if (path.empty()) {
        why = "no file named";
        return false;
    }
    if (!CheckReplaceable(path, why)) {
        return false;
    }
    path_ = path;
    return true;
}

bool DumpOutput::Commit(const std::uint8_t* data, std::size_t length, std::string& why) {
    if (path_.empty()) {
        why = "no output prepared";
        return false;
    }
    return ReplaceFileContents(path_, data, length, why);
}

}  // namespace stb
