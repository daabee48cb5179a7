// One thread accepts and relays each connection in turn with poll(); the client's first bytes
// of a statement are a PostgreSQL message of type 'Q' (simple query) or 'P' (parse).
#include "tests/records/stalling_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace stb::test {
namespace {

// Relays through one background thread, which the constructor starts and the destructor joins, and
// which talks to the test through two atomic flags. Serve() accepts a client and hands it to
// Relay(), which copies bytes until the stall point, a closed end or shutdown; further clients
// wait in the listen backlog meanwhile. The poll interval bounds how long an idle thread takes to
// notice stopping_.
constexpr int POLL_MS = 20;

int ConnectToLoopback(int port) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

// Judges a read by its first byte alone. The startup message passes, since it opens with a
// four-byte length whose top byte is zero; a password message has a lower-case 'p'.
bool StartsStatement(const char* bytes, ssize_t count) {
    return count > 0 && (bytes[0] == 'Q' || bytes[0] == 'P');
}

}  // namespace

StallingProxy::StallingProxy(int serverPort, StallPoint stall)
    : serverPort_(serverPort), stall_(stall) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the system pick a free one, which getsockname() reads back. port_ is set before
    // the thread starts; if a step fails it stays 0 and no thread runs.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        listen(listener_, 16) == 0) {
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
}

StallingProxy::~StallingProxy() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    close(listener_);
}

void StallingProxy::Serve() {
    std::vector<int> held;  // stalled connections stay open until the proxy goes
    while (!stopping_) {
        pollfd entry{listener_, POLLIN, 0};
        if (poll(&entry, 1, POLL_MS) <= 0) {
            continue;
        }
        const int client = accept(listener_, nullptr, nullptr);
        if (client >= 0) {
            Relay(client);
            // Kept even when Relay() could not reach the server, so the client meets silence and
            // not a close.
            held.push_back(client);
        }
    }
    for (const int sock : held) {
        close(sock);
    }
}

void StallingProxy::Relay(int client) {
    const int server = ConnectToLoopback(serverPort_);
    if (server < 0) {
        return;
    }
    char buffer[16384];
    bool stalled = false;
    while (!stopping_ && !stalled) {
        pollfd entries[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(entries, 2, POLL_MS) <= 0) {
            continue;
        }
        if ((entries[0].revents & (POLLIN | POLLHUP)) != 0) {
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            stalled = stall_ == StallPoint::AtFirstStatement && StartsStatement(buffer, n);
            if (!stalled && write(server, buffer, static_cast<std::size_t>(n)) != n) {
                break;
            }
        }
        // Skipped after a stall, so a reply that became ready in the same poll is not passed on.
        if (!stalled && (entries[1].revents & (POLLIN | POLLHUP)) != 0) {
            const ssize_t n = read(server, buffer, sizeof buffer);
            if (n <= 0 || write(client, buffer, static_cast<std::size_t>(n)) != n) {
                break;
            }
            stalled = stall_ == StallPoint::AfterFirstReply;
        }
    }
    // Stays true once set; a closed end, a failed write or shutdown does not set it.
    stalled_ = stalled_ || stalled;
    // The server side may go; the client's stays open and silent.
    close(server);
}

}  // namespace stb::test
