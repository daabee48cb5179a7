// Keeping one finished job's record: into the records file, then (when a server is set) every
// record not yet there copied to it, as two steps so that the copy can run on a thread of its
// own. What went wrong comes back as notes for the person; it never changes the job's own result.
#pragma once

#include <string>
#include <vector>

#include "records/job_record.h"
#include "records/records_status.h"
#include "records/server_wait.h"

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
    std::vector<std::string> settingsNotes;  // lines of the settings file that set nothing
};

// Adds record to the records file, and after it the records that wait for that file
// (waiting_records.h), and finds the server it is to be copied to; copies nothing. A record the
// file could not take for a moment (a full disk) is left waiting, and its note says where.
// replacing: record takes the place of the one of its UUID (kept as its job went on).
StoredRecord StoreRecord(const JobRecord& record, const RecordsPlace& place,
                         bool replacing = false);

// Copies every record of the records file at path that is not on the server at url yet; damaged
// receives the records left out as damaged. Each exchange with a server that does not answer
// takes up to its time limit, or until giveUp says so.
RecordsStatus CopyWaitingRecords(const std::string& path, const std::string& url,
                                 const GiveUpCheck& giveUp, std::vector<std::string>& damaged);

// The note for a record kept in the file at path whose copy failed with status.
std::string NotCopiedNote(const std::string& path, const RecordsStatus& status);

// The note for a damaged record of the file at path (its UUID or row), which is left out.
std::string DamagedRecordNote(const std::string& path, const std::string& record);

}  // namespace stb::records
