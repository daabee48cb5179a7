// The signals that end a session (SIGINT, SIGTERM from logout, shutdown or kill, SIGHUP from a
// closed terminal) blocked in every thread and taken on a thread of the watch's own, so that no
// handler runs in the middle of a job's code and no wait on a line is cut short by one. Made
// before any job's thread starts, since threads inherit the blocked set. POSIX only: Windows
// programs hear Ctrl-C and the end of a session through their own calls.
#pragma once

#include <functional>
#include <memory>

namespace stb {

class EndingSignalWatch {
  public:
    // heard() on the watch's thread for each signal that arrives, as long as the watch lives.
    explicit EndingSignalWatch(std::function<void()> heard);
    ~EndingSignalWatch();
    EndingSignalWatch(const EndingSignalWatch&) = delete;
    EndingSignalWatch& operator=(const EndingSignalWatch&) = delete;

  private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
};

}  // namespace stb
