// Waiting for the records server's socket with a deadline, and a way for the program's end to
// cut the wait short: no exchange with the server may hold a thread for ever. The platform half,
// one short wait, lives in server_wait_<platform>.cpp.
#pragma once

#include <chrono>
#include <functional>

namespace stb::records {

// True once the copy is to be given up (the program ends); asked again and again while waiting.
using GiveUpCheck = std::function<bool()>;

enum class SocketWait {
    Ready,     // the socket can be read (or written, as asked)
    TimedOut,  // the deadline passed first
    GivenUp,   // giveUp said so first
    Failed,    // the socket itself failed
};

SocketWait WaitForSocket(int socket, bool forWriting,
                         std::chrono::steady_clock::time_point deadline, const GiveUpCheck& giveUp);

enum class SliceWait {
    Ready,   // the socket can be read (or written, as asked), or has failed for the library to read
    Quiet,   // nothing within the slice, or the wait was interrupted
    Failed,  // the wait itself failed
};

// One wait of at most slice for a valid socket: the platform half.
SliceWait WaitOneSlice(int socket, bool forWriting, std::chrono::milliseconds slice);

}  // namespace stb::records
