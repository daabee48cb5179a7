// Waiting for the records server's socket with a deadline, and a way for the program's end to
// cut the wait short: no exchange with the server may hold a thread for ever. The platform half
// lives in server_wait_<platform>.cpp.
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

}  // namespace stb::records
