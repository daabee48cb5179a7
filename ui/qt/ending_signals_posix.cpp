// A self-pipe: the handler only writes a byte, which the notifier reads on the loop's thread.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <array>
#include <cerrno>

#include "ui/qt/ending_signals.h"

namespace stb {
namespace {

constexpr std::array<int, 3> ENDING_SIGNALS = {SIGTERM, SIGINT, SIGHUP};

// One watch at a time: the pipe's ends, -1 while none watches.
int pipeRead = -1;
int pipeWrite = -1;

void OnEndingSignal(int /*number*/) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe holds signals enough already.
    [[maybe_unused]] const ssize_t written = write(pipeWrite, &byte, 1);
    errno = saved;
}

void Handle(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : ENDING_SIGNALS) {
        sigaction(number, &action, nullptr);
    }
}

}  // namespace

EndingSignals::EndingSignals(std::function<void(int count)> ended) : ended_(std::move(ended)) {
    int ends[2] = {-1, -1};
    if (pipeRead >= 0 || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    pipeRead = ends[0];
    pipeWrite = ends[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipeRead, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
    Handle(OnEndingSignal);
}

EndingSignals::~EndingSignals() {
    if (!notifier_) {
        return;
    }
    Handle(SIG_DFL);
    notifier_.reset();
    close(pipeRead);
    close(pipeWrite);
    pipeRead = -1;
    pipeWrite = -1;
}

void EndingSignals::Drain() {
    char bytes[16];
    for (ssize_t got; (got = read(pipeRead, bytes, sizeof bytes)) > 0;) {
        for (ssize_t k = 0; k < got; ++k) {
            ended_(++count_);
        }
    }
}

}  // namespace stb
