// One slice of the wait through select(). Not WSAPoll: it does not report a connection attempt
// that failed on every Windows version, where select names the socket among its exceptions.
#include <winsock2.h>

#include "records/server_wait.h"

namespace stb::records {

SliceWait WaitOneSlice(int socket, bool forWriting, std::chrono::milliseconds slice) {
    // libpq hands out the SOCKET as an int.
    const auto handle = static_cast<SOCKET>(socket);
    timeval timeout{static_cast<long>(slice.count() / 1000),
                    static_cast<long>(slice.count() % 1000 * 1000)};
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(handle, &ready);
    FD_SET(handle, &failed);
    // The first argument is ignored on Windows.
    const int count =
        select(0, forWriting ? nullptr : &ready, forWriting ? &ready : nullptr, &failed, &timeout);
    if (count > 0) {
        // A failure on the socket is the library's to read and report.
        return SliceWait::Ready;
    }
    return count == SOCKET_ERROR ? SliceWait::Failed : SliceWait::Quiet;
}

}  // namespace stb::records
