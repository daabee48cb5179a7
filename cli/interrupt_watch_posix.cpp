// Ctrl-C on POSIX: SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken by sigwait on
// a thread of the watch's own, so no handler runs in the middle of a job's code.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "cli/interrupt_watch.h"

namespace stb::cli {
namespace {

sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);   // a closed terminal or remote session
    sigaddset(&set, SIGUSR1);  // wakes the watch when it ends
    return set;
}

}  // namespace

struct InterruptWatch::Platform {
    std::atomic<bool> ending{false};
    std::thread thread;

    static void Watch(InterruptWatch& watch) {
        const sigset_t set = WatchedSignals();
        for (;;) {
            int signal = 0;
            sigwait(&set, &signal);
            if (watch.platform_->ending) {
                return;
            }
            if (signal != SIGUSR1) {
                watch.OnInterrupt();
            }
        }
    }
};

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt, std::string notice)
    : onInterrupt_(std::move(onInterrupt)),
      notice_(std::move(notice)),
      platform_(std::make_unique<Platform>()) {
    // Output to a session that has gone must not end the program mid-burn; such writes just fail.
    signal(SIGPIPE, SIG_IGN);
    const sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    platform_->thread = std::thread([this] { Platform::Watch(*this); });
}

InterruptWatch::~InterruptWatch() {
    platform_->ending = true;
    pthread_kill(platform_->thread.native_handle(), SIGUSR1);
    platform_->thread.join();
}

}  // namespace stb::cli
