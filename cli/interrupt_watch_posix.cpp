// Ctrl-C on POSIX: the session's ending signals taken by the common watch on a thread of its own,
// so no handler runs in the middle of a job's code.
#include <signal.h>

#include "cli/interrupt_watch.h"
#include "common/ending_signal_watch.h"

namespace stb::cli {

struct InterruptWatch::Platform {
    explicit Platform(InterruptWatch& watch) : watch([&watch] { watch.OnInterrupt(); }) {}
    EndingSignalWatch watch;
};

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt, std::string notice)
    : onInterrupt_(std::move(onInterrupt)), notice_(std::move(notice)) {
    // Output to a session that has gone must not end the program mid-burn; such writes just fail.
    signal(SIGPIPE, SIG_IGN);
    platform_ = std::make_unique<Platform>(*this);
}

// The watch's thread ends first (the platform is the last member), before what it calls goes.
InterruptWatch::~InterruptWatch() = default;

}  // namespace stb::cli
