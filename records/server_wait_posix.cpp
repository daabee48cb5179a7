// One slice of the wait through poll().
#include <poll.h>

#include <cerrno>

#include "records/server_wait.h"

namespace stb::records {

SliceWait WaitOneSlice(int socket, bool forWriting, std::chrono::milliseconds slice) {
    pollfd entry{socket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(slice.count()));
    if (ready > 0) {
        // An error or hang-up is the library's to read and report.
        return SliceWait::Ready;
    }
    return ready < 0 && errno != EINTR ? SliceWait::Failed : SliceWait::Quiet;
}

}  // namespace stb::records
