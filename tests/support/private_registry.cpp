// The private runtime folder through mkdtemp, under TMPDIR when it is set.
#include "tests/support/private_registry.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

namespace stb::test {

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)) {
    // The old value is copied into a string before setenv runs, since that call may invalidate the
    // pointer getenv returned. A variable that was unset leaves before_ empty, which the
    // destructor tells apart from one set to "".
    if (const char* before = std::getenv(name_.c_str())) {
        before_ = before;
    }
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (before_) {
        setenv(name_.c_str(), before_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

PrivateRuntimeFolder::PrivateRuntimeFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/stbflash-run-XXXXXX";
    // mkdtemp overwrites the six X in place, so it gets a writable, NUL-terminated copy; pattern
    // stays intact for the error message.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot make a runtime folder from " + pattern);
    }
    path_ = name.data();
    runtime_.emplace("XDG_RUNTIME_DIR", path_);
}

PrivateRuntimeFolder::~PrivateRuntimeFolder() {
    // The variable is restored first, so it does not name a folder already gone.
    runtime_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace stb::test
