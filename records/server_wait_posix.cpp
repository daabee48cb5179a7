// poll() in short slices, so that a program that ends is heard within one slice.
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "records/server_wait.h"

namespace stb::records {
namespace {

constexpr std::chrono::milliseconds GIVE_UP_SLICE{50};

}  // namespace

SocketWait WaitForSocket(int socket, bool forWriting,
                         std::chrono::steady_clock::time_point deadline,
                         const GiveUpCheck& giveUp) {
    if (socket < 0) {
        return SocketWait::Failed;
    }
    for (;;) {
        if (giveUp && giveUp()) {
            return SocketWait::GivenUp;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return SocketWait::TimedOut;
        }
        pollfd entry{socket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::min(left, GIVE_UP_SLICE).count()));
        if (ready > 0) {
            // An error or hang-up is the library's to read and report.
            return SocketWait::Ready;
        }
        if (ready < 0 && errno != EINTR) {
            return SocketWait::Failed;
        }
    }
}

}  // namespace stb::records
