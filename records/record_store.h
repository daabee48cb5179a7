// The records file on this PC: one SQLite database in WAL mode with a busy time-out, so that
// several jobs (a station's bays, a wizard, the command line) can write at once, each through a
// store of its own. Every call returns a status; nothing throws.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "records/job_record.h"
#include "records/records_status.h"

struct sqlite3;

namespace stb::records {

// How long a write waits for other writers before it gives up, in ms.
inline constexpr int RECORDS_BUSY_TIMEOUT_MS = 10000;

struct RecordFilter {
    std::string sinceUtc;  // FormatUtc text; empty for all
    std::string port;      // a port device or stable name; empty for all
    bool failedOnly = false;
    std::size_t limit = 0;  // 0 for no limit
};

class RecordStore {
  public:
    RecordStore();
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Opens the file at path, making it and its folder when missing, and brings its schema up
    // to date. A file that cannot be written is refused (ReadOnly): records must not be lost
    // silently.
    RecordsStatus Open(const std::string& path);

    RecordsStatus Add(const JobRecord& record);
    // Newest first.
    RecordsStatus Find(const RecordFilter& filter, std::vector<JobRecord>& records);
    // The records not yet on the shared server, oldest first.
    RecordsStatus Unpushed(std::vector<JobRecord>& records);
    RecordsStatus MarkPushed(const std::string& uuid);

    const std::string& path() const { return path_; }

  private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Closer> db_;
    std::string path_;
};

}  // namespace stb::records
