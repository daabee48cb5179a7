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

// Brings the open file up to CurrentSchemaVersion() in one write transaction, so that two
// programs opening an old file at once migrate it once. A file of a newer version is left
// alone and refused (TooNew).
RecordsStatus MigrateSchema(sqlite3* db, const std::string& path);

}  // namespace stb::records
