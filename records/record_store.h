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
// A job's record without an end is copied to the server only after this long, in s: no job runs
// so long, so its process was killed, and the server keeps the first copy of a record it gets.
inline constexpr int UNFINISHED_PUSH_AFTER_S = 3600;

struct RecordFilter {
    std::string sinceUtc;     // FormatUtc text; empty for all
    std::string port;         // a port device or stable name; empty for all
    bool failedOnly = false;  // failed, not cancelled (IsCancelled)
    std::size_t limit = 0;    // 0 for no limit
    bool cancelledOnly = false;
};

class RecordStore {
  public:
    RecordStore();
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Opens the file at path, making it and its folder when missing, and brings its schema up
    // to date. A file that cannot be written is refused (ReadOnly): records must not be lost
    // silently. A path that is a link is followed only to a file that already is a SQLite
    // database, so that a link cannot turn another file into one.
    RecordsStatus Open(const std::string& path);
    // Opens an existing file at path for Find alone, with read access only (a file of another
    // user, a read-only mount); its schema is read as it is, not brought up to date.
    RecordsStatus OpenForReading(const std::string& path);

    RecordsStatus Add(const JobRecord& record);
    // Adds record, or puts it in place of the one of its UUID (kept as the job went, or
    // waiting), which is then to be copied to the server again.
    RecordsStatus Replace(const JobRecord& record);
    // Newest first.
    RecordsStatus Find(const RecordFilter& filter, std::vector<JobRecord>& records);
    // The records not yet on the shared server, oldest first; a record of a job still under way
    // (its burn started, its end not yet kept) only once it is UNFINISHED_PUSH_AFTER_S old, when
    // its process has long been killed.
    RecordsStatus Unpushed(std::vector<JobRecord>& records);
    RecordsStatus MarkPushed(const std::string& uuid);

    const std::string& path() const { return path_; }
    // The records the last Find or Unpushed left out because they are damaged: each one's UUID,
    // or "row N" when even that cannot be read.
    const std::vector<std::string>& damaged() const { return damaged_; }

  private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    // Opens name (path itself, or a URI of it) once path passed CheckRecordsPath.
    RecordsStatus OpenFile(const std::string& path, const std::string& name, int flags);
    RecordsStatus LearnColumns();
    RecordsStatus Insert(const JobRecord& record, const char* verb);

    std::unique_ptr<sqlite3, Closer> db_;
    std::string path_;
    std::string columns_;  // the select list: the columns this file has, NULL for the others
    std::vector<std::string> damaged_;
};

}  // namespace stb::records
