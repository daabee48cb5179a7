// The session's ending signals taken by the common watch, each handed to the event loop's thread
// as a queued call.
#include <QMetaObject>

#include "common/ending_signal_watch.h"
#include "ui/qt/ending_signals.h"

namespace stb {

struct EndingSignals::Platform {
    explicit Platform(EndingSignals& owner)
        : watch([&owner] {
              QMetaObject::invokeMethod(
                  &owner, [&owner] { owner.ended_(++owner.count_); }, Qt::QueuedConnection);
          }) {}
    EndingSignalWatch watch;
};

EndingSignals::EndingSignals(std::function<void(int count)> ended) : ended_(std::move(ended)) {
    platform_ = std::make_unique<Platform>(*this);
}

// The watch's thread ends first (the platform is the last member); a call it queued goes with
// the object.
EndingSignals::~EndingSignals() = default;

}  // namespace stb
