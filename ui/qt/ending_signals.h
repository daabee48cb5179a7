// The signals that end a session (SIGTERM from logout, shutdown or kill; SIGINT; SIGHUP) turned
// into calls on the Qt event loop's thread, so that a window program ends as it would if the
// person closed it: a burn is carried to its end first. While the watch lives the signals no
// longer end the process by themselves; they do again once it is gone.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace stb {

class EndingSignals final : public QObject {
  public:
    // ended(count) on the event loop's thread for each signal, count from 1.
    explicit EndingSignals(std::function<void(int count)> ended);
    ~EndingSignals() override;
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    // False when the signals could not be watched (they then end the process as before).
    bool watching() const { return notifier_ != nullptr; }

  private:
    void Drain();

    std::function<void(int)> ended_;
    std::unique_ptr<QSocketNotifier> notifier_;
    int count_ = 0;
};

}  // namespace stb
