// SQLite's result codes as records statuses with a reason that names the file and the operation.
#pragma once

#include <sqlite3.h>

#include <string>

#include "records/records_status.h"

namespace stb::records {

// The status for SQLite's code from db (extended codes are folded to their primary code).
RecordsStatus SqliteStatus(sqlite3* db, int code, const std::string& path,
                           const std::string& operation);

// Runs sql (one or more statements); callback, when given, receives each result row.
RecordsStatus SqliteExec(sqlite3* db, const std::string& sql, const std::string& path,
                         const std::string& operation,
                         int (*callback)(void*, int, char**, char**) = nullptr,
                         void* argument = nullptr);

}  // namespace stb::records
