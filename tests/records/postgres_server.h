// A real PostgreSQL server for the tests, from the system's own postgresql package: a fresh
// cluster in a temporary folder, listening on a free port of 127.0.0.1 only, with one user who
// signs in by password. Run as root, the server runs as the unprivileged user nobody.
#pragma once

#include <string>

namespace stb::test {

class PostgresServer {
  public:
    static constexpr const char* USER = "stbtest";
    static constexpr const char* PASSWORD = "pw-Kx7q2m";

    PostgresServer();   // makes the cluster; Start() runs it
    ~PostgresServer();  // stops it and removes the folder
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // False, with the reason in failure(), when the cluster could not be made or started.
    bool ready() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }

    bool Start();
    bool Stop();

    // postgresql://stbtest:PASSWORD@127.0.0.1:PORT/postgres
    std::string Url() const;
    std::string UrlWithPassword(const std::string& password) const;
    int port() const { return port_; }

    // The first column of the first row of query's result, or "ERROR: ..." when it failed.
    std::string QueryValue(const std::string& query) const;

  private:
    bool Run(const std::string& command, const std::string& what);

    std::string folder_;
    std::string bin_;
    int port_ = 0;
    bool running_ = false;
    std::string failure_;
};

}  // namespace stb::test
