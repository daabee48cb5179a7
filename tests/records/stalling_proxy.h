// A loopback proxy in front of a real server that passes the traffic both ways until a chosen
// moment and then passes nothing more, holding both connections open: a server that accepted
// the connection and then stopped answering, as a hung server or a dead route looks.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace stb::test {

enum class StallPoint {
    AfterFirstReply,   // the server's first reply reaches the client, nothing after it
    AtFirstStatement,  // everything up to the client's first statement, which is held back
};

class StallingProxy {
  public:
    StallingProxy(int serverPort, StallPoint stall);
    ~StallingProxy();
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    int port() const { return port_; }
    // Whether a client's connection has been stalled.
    bool stalled() const { return stalled_; }

  private:
    void Serve();
    void Relay(int client);

    int serverPort_;
    StallPoint stall_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> stalled_{false};
    std::thread thread_;
};

}  // namespace stb::test
