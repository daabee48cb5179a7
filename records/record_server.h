// The shared PostgreSQL server that a shop's stations copy their records to. The table is made
// on first use and keyed by the record's UUID, so copying a record twice leaves it there once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "records/job_record.h"
#include "records/record_store.h"
#include "records/records_status.h"

struct pg_conn;
struct pg_result;

namespace stb::records {

inline constexpr const char* SERVER_TABLE = "stbflash_jobs";
// How long a connection may take before the server counts as unreachable, in s.
inline constexpr int SERVER_CONNECT_TIMEOUT_S = 5;

class RecordServer {
  public:
    RecordServer();
    ~RecordServer();
    RecordServer(const RecordServer&) = delete;
    RecordServer& operator=(const RecordServer&) = delete;

    // url: a PostgreSQL URL or key=value connection text. Connects and makes the table when it
    // is missing.
    RecordsStatus Connect(const std::string& url);
    RecordsStatus Put(const JobRecord& record);

  private:
    RecordsStatus Failure(RecordsCode code, const std::string& operation,
                          const std::string& detail) const;
    // Takes the result and clears it.
    RecordsStatus Outcome(pg_result* result, const std::string& operation) const;
    RecordsStatus Execute(const std::string& sql, const std::string& operation);

    struct Closer {
        void operator()(pg_conn* connection) const;
    };
    std::unique_ptr<pg_conn, Closer> connection_;
    std::string url_;
};

// Copies every record of store that has not reached the server yet, oldest first, and marks
// each one that arrived. copied receives how many did; on a failure the rest stay marked for
// the next try.
RecordsStatus PushUnpushed(RecordStore& store, const std::string& url, std::size_t& copied);

}  // namespace stb::records
