// The shared PostgreSQL server that a shop's stations copy their records to. The table is made
// on first use and keyed by the record's UUID, so copying a record twice leaves it there once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "records/job_record.h"
#include "records/record_store.h"
#include "records/records_status.h"
#include "records/server_wait.h"

struct pg_conn;
struct pg_result;

namespace stb::records {

inline constexpr const char* SERVER_TABLE = "stbflash_jobs";
// How long the sign-in may take before the server counts as unreachable, in s.
inline constexpr int SERVER_CONNECT_TIMEOUT_S = 5;
// How long one statement may wait for the server's answer, in s; the server itself is told to
// end a statement a little earlier, so that its own reason comes first where it can.
inline constexpr int SERVER_STATEMENT_TIMEOUT_S = 5;
inline constexpr int SERVER_STATEMENT_LIMIT_MS = 4000;

class RecordServer {
  public:
    // giveUp, when given, ends any wait for the server as soon as it says so.
    explicit RecordServer(GiveUpCheck giveUp = {});
    ~RecordServer();
    RecordServer(const RecordServer&) = delete;
    RecordServer& operator=(const RecordServer&) = delete;

    // url: a PostgreSQL URL or key=value connection text. Connects and makes the table when it
    // is missing (or brings a table made by an older stbflash up to date). Every exchange has
    // its time limit: a server that stalls counts as unreachable.
    RecordsStatus Connect(const std::string& url);
    RecordsStatus Put(const JobRecord& record);

  private:
    RecordsStatus Failure(RecordsCode code, const std::string& operation,
                          const std::string& detail) const;
    RecordsStatus SignIn(const std::string& url);
    // Sends the statement that send put out, waits for all its results within the statement's
    // time limit and gives the first failure, if any.
    RecordsStatus Exchange(bool sent, const std::string& operation);
    RecordsStatus Execute(const std::string& sql, const std::string& operation);
    // The wait for the socket failed: the connection is dropped and the reason given.
    RecordsStatus Abandon(SocketWait wait, const std::string& operation, int limitSeconds);

    struct Closer {
        void operator()(pg_conn* connection) const;
    };
    std::unique_ptr<pg_conn, Closer> connection_;
    std::string url_;
    GiveUpCheck giveUp_;
};

// Copies every record of store that has not reached the server yet, oldest first, and marks
// each one that arrived. copied receives how many did; on a failure the rest stay marked for
// the next try. Damaged records are left out (store.damaged() names them).
RecordsStatus PushUnpushed(RecordStore& store, const std::string& url, std::size_t& copied,
                           const GiveUpCheck& giveUp = {});

}  // namespace stb::records
