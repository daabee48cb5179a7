#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "common/ending_signal_watch.h"

namespace stb {
namespace {

sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);  // wakes the watch when it ends
    return set;
}

}  // namespace

struct EndingSignalWatch::Platform {
    std::atomic<bool> ending{false};
    std::thread thread;
};

EndingSignalWatch::EndingSignalWatch(std::function<void()> heard)
    : platform_(std::make_unique<Platform>()) {
    const sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    platform_->thread = std::thread([platform = platform_.get(), heard = std::move(heard)] {
        const sigset_t watched = WatchedSignals();
        for (;;) {
            int number = 0;
            sigwait(&watched, &number);
            if (platform->ending.load()) {
                return;
            }
            if (number != SIGUSR1) {
                heard();
            }
        }
    });
}

EndingSignalWatch::~EndingSignalWatch() {
    platform_->ending.store(true);
    pthread_kill(platform_->thread.native_handle(), SIGUSR1);
    platform_->thread.join();
}

}  // namespace stb
