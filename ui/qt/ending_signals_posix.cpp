// The signals are blocked in the watching thread, and so in every thread it starts from then on
// (the jobs' workers, the bays), and taken by sigwait on a thread of the watch's own: no handler
// runs in the middle of a job's code, and no wait on a line is cut short by one. Each is handed
// to the event loop's thread as a queued call.
#include <pthread.h>
#include <signal.h>

#include <QMetaObject>
#include <atomic>
#include <thread>

#include "ui/qt/ending_signals.h"

namespace stb {
namespace {

sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);  // wakes the watch when it ends
    return set;
}

}  // namespace

struct EndingSignals::Platform {
    std::atomic<bool> ending{false};
    std::thread thread;
};

EndingSignals::EndingSignals(std::function<void(int count)> ended)
    : ended_(std::move(ended)), platform_(std::make_unique<Platform>()) {
    const sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    platform_->thread = std::thread([this] {
        const sigset_t watched = WatchedSignals();
        for (;;) {
            int number = 0;
            sigwait(&watched, &number);
            if (platform_->ending.load()) {
                return;
            }
            if (number != SIGUSR1) {
                QMetaObject::invokeMethod(
                    this, [this] { ended_(++count_); }, Qt::QueuedConnection);
            }
        }
    });
}

EndingSignals::~EndingSignals() {
    platform_->ending.store(true);
    pthread_kill(platform_->thread.native_handle(), SIGUSR1);
    platform_->thread.join();
}

}  // namespace stb
