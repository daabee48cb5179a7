// Keeping one finished job's record: into the records file, then (when a server is set) every
// record not yet there copied to it. What went wrong comes back as notes for the person; it
// never changes the job's own result.
#pragma once

#include <string>
#include <vector>

#include "records/job_record.h"

namespace stb::records {

// Where records go, as the person chose: empty members take the defaults of records_location.h.
struct RecordsPlace {
    std::string file;
    std::string server;
};

// The notes, one line each; empty when the record was kept (and copied, when a server is set).
std::vector<std::string> KeepRecord(const JobRecord& record, const RecordsPlace& place);

}  // namespace stb::records
