// A test program's own simulator registry. Simulators register in, and the port list reads,
// the folder under XDG_RUNTIME_DIR (else one per user under /tmp, shared by everything the user
// runs): each test program points XDG_RUNTIME_DIR at a fresh folder of its own, so that
// simulators of other tests or programs on the machine are neither listed nor numbered here.
#pragma once

#include <optional>
#include <string>

namespace stb::test {

// Sets an environment variable for its lifetime; the value before comes back afterwards.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::string& value);
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

  private:
    std::string name_;
    std::optional<std::string> before_;
};

// A new folder (mode 0700, as a runtime folder must be) named by XDG_RUNTIME_DIR while it
// lives, and removed with what the tests left in it.
class PrivateRuntimeFolder {
  public:
    PrivateRuntimeFolder();
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;
    ~PrivateRuntimeFolder();

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::optional<ScopedEnvironment> runtime_;
};

}  // namespace stb::test
