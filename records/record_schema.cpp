// The schema steps of the records file. A step, once released, never changes: files in the
// field were made by it. The version lives in SQLite's user_version.
#include "records/record_schema.h"

#include <cstdlib>

#include "records/sqlite_status.h"

namespace stb::records {

// Built on the first call and shared from then on. The order is part of the contract:
// MigrateSchema walks the list from front to back and CurrentSchemaVersion takes its last entry,
// so a new step goes at the end with the next higher number.
const std::vector<SchemaStep>& SchemaSteps() {
    static const std::vector<SchemaStep> steps = {
        // The first records: every job on this PC.
        {1,
         "CREATE TABLE jobs ("
         " uuid TEXT PRIMARY KEY NOT NULL, host TEXT NOT NULL, program TEXT NOT NULL,"
         " program_version TEXT NOT NULL, started_utc TEXT NOT NULL, ended_utc TEXT NOT NULL,"
         " port_device TEXT NOT NULL, port_name TEXT NOT NULL, bay TEXT NOT NULL,"
         " kind TEXT NOT NULL, upgrade_type TEXT NOT NULL, image_path TEXT NOT NULL,"
         " image_size INTEGER NOT NULL, image_sha256 TEXT NOT NULL, sn_text TEXT NOT NULL,"
         " before_flash_id INTEGER, before_flash_size INTEGER, before_loader_version INTEGER,"
         " before_damaged INTEGER,"
         " before_chunks TEXT,"
         " after_flash_id INTEGER, after_flash_size INTEGER, after_loader_version INTEGER,"
         " after_damaged INTEGER,"
         " after_chunks TEXT,"
         " verification TEXT NOT NULL, verification_result TEXT NOT NULL,"
         " succeeded INTEGER NOT NULL, result_code INTEGER NOT NULL, result_text TEXT NOT NULL,"
         " bytes_sent INTEGER NOT NULL, bytes_received INTEGER NOT NULL,"
         " block_misses INTEGER NOT NULL, stage_durations TEXT NOT NULL);"
         "CREATE INDEX jobs_by_start ON jobs (started_utc);"},
        // Records copied to a shared server: which of them have arrived there.
        {2,
         "ALTER TABLE jobs ADD COLUMN pushed_utc TEXT;"
         "CREATE INDEX jobs_unpushed ON jobs (pushed_utc) WHERE pushed_utc IS NULL;"},
        // Both SN texts, each named for whose it is, and a refusal's reason beside its text.
        {3,
         "ALTER TABLE jobs RENAME COLUMN sn_text TO image_sn_text;"
         "ALTER TABLE jobs ADD COLUMN receiver_sn_text TEXT NOT NULL DEFAULT '';"
         "ALTER TABLE jobs ADD COLUMN result_reason TEXT NOT NULL DEFAULT '';"},
    };
    return steps;
}

int CurrentSchemaVersion() {
    // Needs a list that is not empty and ends with the highest version; with steps 1, 2 and 3 it
    // gives 3.
    return SchemaSteps().back().version;
}

RecordsStatus TooNewStatus(const std::string& path, int version) {
    return RecordsStatus::Failure(
        RecordsCode::TooNew, "records file " + path + " has schema version " +
                                 std::to_string(version) + ", newer than this stbflash knows (" +
                                 std::to_string(CurrentSchemaVersion()) + ")");
}

namespace {

int StoreVersion(void* out, int columns, char** values, char**) {
    if (columns == 1 && values[0] != nullptr) {
        *static_cast<int*>(out) = std::atoi(values[0]);
    }
    // Anything but 0 would make sqlite3_exec stop and report an abort.
    return 0;
}

}  // namespace

RecordsStatus ReadSchemaVersion(sqlite3* db, const std::string& path, int& version) {
    version = 0;
    return SqliteExec(db, "PRAGMA user_version", path, "read the schema version", StoreVersion,
                      &version);
}

RecordsStatus MigrateSchema(sqlite3* db, const std::string& path) {
    // IMMEDIATE takes the write lock before the version is read. A plain BEGIN would let two
    // programs read the same old version before either had changed anything.
    RecordsStatus status = SqliteExec(db, "BEGIN IMMEDIATE", path, "begin the schema check");
    if (!status.ok()) {
        return status;
    }
    int version = 0;
    status = ReadSchemaVersion(db, path, version);
    // The refusal goes into status, so the loop below runs no step and the transaction is rolled
    // back.
    if (status.ok() && version > CurrentSchemaVersion()) {
        status = TooNewStatus(path, version);
    }
    for (const SchemaStep& step : SchemaSteps()) {
        if (!status.ok()) {
            break;
        }
        // A file at version 1 skips step 1 and runs 2 and 3; a new file, at 0, runs all three; one
        // at 3 runs none.
        if (step.version <= version) {
            continue;
        }
        status = SqliteExec(db, step.sql, path,
                            "bring the schema to version " + std::to_string(step.version));
        if (status.ok()) {
            status = SqliteExec(db, "PRAGMA user_version = " + std::to_string(step.version), path,
                                "set the schema version");
        }
    }
    if (!status.ok()) {
        // The result is ignored on purpose: status already holds the first failure, and SQLite may
        // have rolled back by itself, in which case this fails harmlessly.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return status;
    }
    return SqliteExec(db, "COMMIT", path, "store the schema");
}

}  // namespace stb::records
