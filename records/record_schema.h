// The records file's schema and its history: each version's change as one step, applied in
// order to bring a file written by an older stbflash up to this one's.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "records/records_status.h"

namespace stb::records {

struct SchemaStep {
    int version;      // the schema version the file has once this step ran
    const char* sql;  // the step's statements
};

const std::vector<SchemaStep>& SchemaSteps();

// The newest version this program knows.
int CurrentSchemaVersion();

// The file's schema version (its user_version; 0 for a new file).
RecordsStatus ReadSchemaVersion(sqlite3* db, const std::string& path, int& version);

// The refusal of a file whose schema version is newer than CurrentSchemaVersion().
RecordsStatus TooNewStatus(const std::string& path, int version);

// Brings the open file up to CurrentSchemaVersion() in one write transaction, so that two
// programs opening an old file at once migrate it once. A file of a newer version is left
// alone and refused (TooNew).
RecordsStatus MigrateSchema(sqlite3* db, const std::string& path);

}  // namespace stb::records
