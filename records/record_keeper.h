// Keeping one finished job's record: into the records file, then (when a server is set) every
// record not yet there copied to it, as two steps so that the copy can run on a thread of its
// own. What went wrong comes back as notes for the person; it never changes the job's own result.
#pragma once

#include <string>
#include <vector>

#include "records/job_record.h"
#include "records/records_status.h"

namespace stb::records {

// Where records go, as the person chose: empty members take the defaults of records_location.h.
struct RecordsPlace {
    std::string file;
    std::string server;
};

// A record in the records file, and where its copy is to go.
struct StoredRecord {
    std::vector<std::string> notes;  // one line each; empty when the record was kept
    std::string path;                // the records file; empty when the record was not kept
    std::string serverUrl;           // empty when no server is set (or its setting is unreadable)
};

// Adds record to the records file and finds the server it is to be copied to; copies nothing.
StoredRecord StoreRecord(const JobRecord& record, const RecordsPlace& place);

// Copies every record of the records file at path that is not on the server at url yet. Takes
// up to SERVER_CONNECT_TIMEOUT_S when the server does not answer.
RecordsStatus CopyWaitingRecords(const std::string& path, const std::string& url);

// The note for a record kept in the file at path whose copy failed with status.
std::string NotCopiedNote(const std::string& path, const RecordsStatus& status);

}  // namespace stb::records
