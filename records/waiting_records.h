// Records that could not be added to their records file (a full disk, a file kept busy) wait,
// each in a file of its own, in a folder of this user's off that disk, and go into the records
// file with the next record kept there. A record is never lost for want of space for a moment.
#pragma once

#include <string>

#include "records/job_record.h"
#include "records/record_store.h"

namespace stb::records {

// Where records wait: $XDG_RUNTIME_DIR/stbflash-waiting-records where a session has that folder
// of its own, else stbflash-waiting-records in the system's folder for temporary files.
std::string WaitingRecordsFolder();

// Writes record to wait for the records file at recordsPath. True with the waiting file's path
// in where; false with why it could not wait.
bool KeepWaiting(const JobRecord& record, const std::string& recordsPath, std::string& where,
                 std::string& why);

// Adds every record that waits for store's file to it, in place of the one of its UUID there,
// each waiting file removed once its record is there. The records that stay waiting stay for the
// next call.
void AddWaitingRecords(RecordStore& store);

}  // namespace stb::records
