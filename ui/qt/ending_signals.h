// The signals that end a session (SIGTERM from logout, shutdown or kill; SIGINT; SIGHUP) turned
// into calls on the Qt event loop's thread, so that a window program ends as it would if the
// person closed it: a burn is carried to its end first. Made on the event loop's thread before
// any job's thread starts; from then on the signals no longer end the process by themselves.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace stb {

class EndingSignals final : public QObject {
  public:
    // ended(count) on the event loop's thread for each signal, count from 1.
    explicit EndingSignals(std::function<void(int count)> ended);
    ~EndingSignals() override;
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

  private:
    struct Platform;
    friend struct Platform;

    std::function<void(int)> ended_;
    int count_ = 0;  // the event loop's thread alone
    std::unique_ptr<Platform> platform_;
};

}  // namespace stb
