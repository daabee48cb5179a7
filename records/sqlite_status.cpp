// Maps SQLite's codes onto the records' codes; the reason carries SQLite's own message too.
#include "records/sqlite_status.h"

namespace stb::records {

// Turns an SQLite result code into a RecordsStatus whose reason names the file, the operation and
// the cause. SqliteExec passes the code of its run through SqliteStatus, so both report failures
// alike. The codes for a finished step or a waiting row count as success.
RecordsStatus SqliteStatus(sqlite3* db, int code, const std::string& path,
                           const std::string& operation) {
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW) {
        return RecordsStatus::Success();
    }
    // sqlite3_errmsg tells of the latest call on db, so no other call on that handle may come
    // between the failure and this line.
    const std::string detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    const std::string where = "records file " + path + ": cannot " + operation + ": ";
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes 5, SQLITE_BUSY.
    switch (code & 0xFF) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return RecordsStatus::Failure(
                RecordsCode::NotADatabase,
                where + "it is not a records database or it is damaged (" + detail + ")");
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return RecordsStatus::Failure(RecordsCode::ReadOnly,
                                          where + "it may not be written (" + detail + ")");
        case SQLITE_CANTOPEN:
            return RecordsStatus::Failure(RecordsCode::CannotOpen, where + detail);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return RecordsStatus::Failure(RecordsCode::Busy,
                                          where + "other programs kept it busy (" + detail + ")");
        default:
            return RecordsStatus::Failure(RecordsCode::Failed, where + detail);
    }
}

RecordsStatus SqliteExec(sqlite3* db, const std::string& sql, const std::string& path,
                         const std::string& operation, int (*callback)(void*, int, char**, char**),
                         void* argument) {
    // Execution stops at the first failing statement. A non-zero return from callback gives
    // SQLITE_ABORT, which ends as Failed.
    const int code = sqlite3_exec(db, sql.c_str(), callback, argument, nullptr);
    return SqliteStatus(db, code, path, operation);
}

}  // namespace stb::records
