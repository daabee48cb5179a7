// The test server's life: initdb with a password file, pg_ctl start and stop, all as nobody
// when the tests run as root (PostgreSQL refuses to run as root).
#include "tests/records/postgres_server.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/records/unprivileged_user.h"

namespace stb::test {
namespace {

constexpr int START_TRIES = 3;

// The newest installed server's programs.
std::string ServerBinaries() {
    std::string newest;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        const std::string bin = entry.path().string() + "/bin";
        if (std::filesystem::exists(bin + "/pg_ctl") && bin > newest) {
            newest = bin;
        }
    }
    return newest;
}

int FreeLoopbackPort() {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(sock);
    return port;
}

}  // namespace

PostgresServer::PostgresServer() {
    bin_ = ServerBinaries();
    if (bin_.empty()) {
        failure_ = "no PostgreSQL server installed under /usr/lib/postgresql";
        return;
    }
    folder_ = MakeUnprivilegedFolder();
    const std::string passwordFile = folder_ + "/password";
    if (folder_.empty() || !(std::ofstream(passwordFile) << PASSWORD << "\n") ||
        !HandToUnprivilegedUser(passwordFile)) {
        failure_ = "cannot make a folder for the unprivileged user";
        return;
    }
    port_ = FreeLoopbackPort();
    Run(bin_ + "/initdb --no-sync --auth=scram-sha-256 --encoding=UTF8 --username=" + USER +
            " --pwfile=" + folder_ + "/password -D " + folder_ + "/data",
        "initdb");
    // The free port may be taken by someone else before the server binds it: try another.
    for (int tries = 1; ready() && !Start() && tries < START_TRIES; ++tries) {
        port_ = FreeLoopbackPort();
        failure_.clear();
    }
}

PostgresServer::~PostgresServer() {
    if (running_) {
        Stop();
    }
    if (!folder_.empty()) {
        RemoveFolder(folder_);
    }
}

bool PostgresServer::Run(const std::string& command, const std::string& what) {
    const std::string log = folder_ + "/" + what + ".log";
    if (std::system((AsUnprivilegedUser() + command + " >" + log + " 2>&1").c_str()) != 0) {
        std::ifstream file(log);
        failure_ =
            what + " failed: " +
            std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return false;
    }
    return true;
}

bool PostgresServer::Start() {
    // Only the loopback address; the socket folder is ours, not the system's.
    const std::string options = "-c listen_addresses=127.0.0.1 -c port=" + std::to_string(port_) +
                                " -c unix_socket_directories=" + folder_ + " -c fsync=off";
    running_ = Run(bin_ + "/pg_ctl -w -t 60 -D " + folder_ + "/data -l " + folder_ +
                       "/server.log -o '" + options + "' start",
                   "start");
    return running_;
}

bool PostgresServer::Stop() {
    const bool stopped =
        Run(bin_ + "/pg_ctl -w -t 60 -m fast -D " + folder_ + "/data stop", "stop");
    running_ = running_ && !stopped;
    return stopped;
}

std::string PostgresServer::UrlWithPassword(const std::string& password) const {
    return std::string("postgresql://") + USER + ":" + password +
           "@127.0.0.1:" + std::to_string(port_) + "/postgres";
}

std::string PostgresServer::Url() const {
    return UrlWithPassword(PASSWORD);
}

std::string PostgresServer::QueryValue(const std::string& query) const {
    PGconn* connection = PQconnectdb(Url().c_str());
    std::string value;
    if (PQstatus(connection) != CONNECTION_OK) {
        value = std::string("ERROR: ") + PQerrorMessage(connection);
    } else {
        PGresult* result = PQexec(connection, query.c_str());
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            value = std::string("ERROR: ") + PQresultErrorMessage(result);
        } else if (PQntuples(result) > 0 && PQnfields(result) > 0) {
            value = PQgetvalue(result, 0, 0);
        }
        PQclear(result);
    }
    PQfinish(connection);
    return value;
}

}  // namespace stb::test
