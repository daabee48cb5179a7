// The wait in short slices, so that a program that ends is heard within one slice.
#include "records/server_wait.h"

#include <algorithm>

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
        switch (WaitOneSlice(socket, forWriting, std::min(left, GIVE_UP_SLICE))) {
            case SliceWait::Ready:
                return SocketWait::Ready;
            case SliceWait::Failed:
                return SocketWait::Failed;
            case SliceWait::Quiet:
                break;
        }
    }
}

}  // namespace stb::records
