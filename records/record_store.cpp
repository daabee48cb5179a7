// The SQLite side of the records: opening and migrating the file, and the statements that add,
// find and mark records. All values are bound as parameters.
#include "records/record_store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "common/clock.h"
#include "common/file_access.h"
#include "common/utc_time.h"

#include "records/record_fields.h"
#include "records/record_identity.h"
#include "records/record_schema.h"
#include "records/sqlite_status.h"

namespace stb::records {
namespace {

constexpr std::uint32_t JOURNAL_MODE_RETRY_MS = 5;

// One prepared statement, finalized on every way out.
class Statement {
  public:
    Statement(sqlite3* db, const std::string& sql) {
        code_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int code() const { return code_; }
    void Bind(int index, const FieldText& value) {
        if (code_ != SQLITE_OK) {
            return;
        }
        code_ = value ? sqlite3_bind_text(statement_, index, value->c_str(),
                                          static_cast<int>(value->size()), SQLITE_TRANSIENT)
                      : sqlite3_bind_null(statement_, index);
    }
    void BindInteger(int index, sqlite3_int64 value) {
        if (code_ == SQLITE_OK) {
            code_ = sqlite3_bind_int64(statement_, index, value);
        }
    }
    // SQLITE_ROW while rows come, SQLITE_DONE at the end, else the failure.
    int Step() {
        if (code_ != SQLITE_OK && code_ != SQLITE_ROW) {
            return code_;
        }
        code_ = sqlite3_step(statement_);
        return code_;
    }
    FieldText Column(int index) const {
        if (sqlite3_column_type(statement_, index) == SQLITE_NULL) {
            return std::nullopt;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
    }
    int Columns() const { return sqlite3_column_count(statement_); }

  private:
    sqlite3_stmt* statement_ = nullptr;
    int code_;
};

// Reads the rows of select, whose first column is the rowid; a row that does not read as a record
// is left out and named in damaged, so that one bad row hides no other.
RecordsStatus ReadRecords(Statement& select, sqlite3* db, const std::string& path,
                          std::vector<JobRecord>& records, std::vector<std::string>& damaged) {
    std::vector<JobRecord> read;
    std::vector<std::string> bad;
    int code = select.Step();
    for (; code == SQLITE_ROW; code = select.Step()) {
        std::vector<FieldText> fields;
        for (int k = 1; k < select.Columns(); ++k) {
            fields.push_back(select.Column(k));
        }
        JobRecord record;
        if (RecordFromFields(fields, record)) {
            read.push_back(std::move(record));
        } else {
            const FieldText uuid = fields.empty() ? FieldText() : fields[0];
            bad.push_back(uuid && !uuid->empty() ? *uuid : "row " + select.Column(0).value_or("?"));
        }
    }
    if (code != SQLITE_DONE) {
        return SqliteStatus(db, code, path, "read the records");
    }
    records = std::move(read);
    damaged = std::move(bad);
    return RecordsStatus::Success();
}

constexpr char SQLITE_HEADER[] = "SQLite format 3";  // with its NUL, the file's first 16 bytes

bool IsSqliteFile(const std::string& path) {
    std::uint64_t length = 0;
    std::string why;
    std::FILE* file = OpenRegularFile(path, length, why);
    if (file == nullptr) {
        return false;
    }
    char header[sizeof SQLITE_HEADER] = {};
    const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);  // read-only: nothing is lost when closing fails
    return read && std::memcmp(header, SQLITE_HEADER, sizeof header) == 0;
}

// The records path is a regular file, a link to a SQLite file, or nothing yet. SQLite itself
// would follow a link to any file and make a database of it, or write into a device.
RecordsStatus CheckRecordsPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status own = std::filesystem::symlink_status(path, error);
    if (own.type() == std::filesystem::file_type::not_found) {
        return RecordsStatus::Success();
    }
    if (own.type() == std::filesystem::file_type::symlink) {
        if (IsSqliteFile(path)) {
            return RecordsStatus::Success();
        }
        const std::string target = std::filesystem::read_symlink(path, error).string();
        return RecordsStatus::Failure(RecordsCode::CannotOpen,
                                      "records file " + path + " is a link to " + target +
                                          ", which is not a records database; it is not followed");
    }
    if (own.type() != std::filesystem::file_type::regular) {
        return RecordsStatus::Failure(RecordsCode::CannotOpen,
                                      "records file " + path + ": not a regular file");
    }
    return RecordsStatus::Success();
}

// A file: URI for path, for the query parameters only a URI takes.
std::string FileUri(const std::string& path) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri;
}

// PRAGMA table_info's rows: the column's name is the second value.
int StoreColumnName(void* out, int columns, char** values, char**) {
    if (columns >= 2 && values[1] != nullptr) {
        static_cast<std::set<std::string>*>(out)->insert(values[1]);
    }
    return 0;
}

// WAL lets readers go on while one writer writes; the mode stays with the file. Switching a new
// file to it takes a lock that SQLite does not wait for, so a program that meets another one
// making the file at the same moment waits here.
RecordsStatus UseWriteAheadLog(sqlite3* db, const std::string& path) {
    const std::uint32_t start = TickCount();
    for (;;) {
        RecordsStatus status = SqliteExec(db, "PRAGMA journal_mode = WAL", path, "read it");
        if (status.code != RecordsCode::Busy ||
            TicksSince(start) >= static_cast<std::uint32_t>(RECORDS_BUSY_TIMEOUT_MS)) {
            return status;
        }
        SleepMs(JOURNAL_MODE_RETRY_MS);
    }
}

RecordsStatus NotOpen() {
    return RecordsStatus::Failure(RecordsCode::CannotOpen, "the records file is not open");
}

}  // namespace

void RecordStore::Closer::operator()(sqlite3* db) const {
    sqlite3_close(db);
}

RecordStore::RecordStore() = default;
RecordStore::~RecordStore() = default;

RecordsStatus RecordStore::OpenFile(const std::string& path, const std::string& name, int flags) {
    db_.reset();
    path_ = path;
    columns_.clear();
    RecordsStatus status = CheckRecordsPath(path);
    if (!status.ok()) {
        return status;
    }
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    db_.reset(db);
    if (code != SQLITE_OK) {
        status = SqliteStatus(db, code, path, "open it");
        db_.reset();
        return status;
    }
    sqlite3_busy_timeout(db, RECORDS_BUSY_TIMEOUT_MS);
    sqlite3_extended_result_codes(db, 1);
    return status;
}

RecordsStatus RecordStore::LearnColumns() {
    int version = 0;
    RecordsStatus status = ReadSchemaVersion(db_.get(), path_, version);
    if (status.ok() && version > CurrentSchemaVersion()) {
        return TooNewStatus(path_, version);
    }
    std::set<std::string> present;
    if (status.ok()) {
        status = SqliteExec(db_.get(), "PRAGMA table_info(jobs)", path_, "read the schema",
                            StoreColumnName, &present);
    }
    if (!status.ok() || present.empty()) {
        return status;
    }
    // A file of an older schema, read as it is, lacks the newer columns: those read as empty,
    // but for the one the schema renamed, read under its old name.
    const auto renamed = [](const std::string& column) {
        return column == "image_sn_text" ? std::string("sn_text") : column;
    };
    columns_ = "rowid";
    for (const std::string& column : RecordColumns()) {
        columns_ += ", " + (present.count(column) != 0            ? column
                            : present.count(renamed(column)) != 0 ? renamed(column)
                                                                  : std::string("NULL"));
    }
    return status;
}

RecordsStatus RecordStore::Open(const std::string& path) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            path_ = path;
            return RecordsStatus::Failure(
                RecordsCode::CannotOpen,
                "cannot make the records folder " + folder.string() + ": " + error.message());
        }
    }
    RecordsStatus status = OpenFile(path, path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!status.ok()) {
        return status;
    }
    sqlite3* db = db_.get();
    // SQLite falls back to reading alone when the file is write-protected.
    if (sqlite3_db_readonly(db, "main") == 1) {
        db_.reset();
        return RecordsStatus::Failure(RecordsCode::ReadOnly,
                                      "records file " + path + " may not be written");
    }
    status = UseWriteAheadLog(db, path);
    if (status.ok()) {
        status = MigrateSchema(db, path);
    }
    if (status.ok()) {
        status = LearnColumns();
    }
    if (!status.ok()) {
        db_.reset();
    }
    return status;
}

RecordsStatus RecordStore::OpenForReading(const std::string& path) {
    RecordsStatus status = OpenFile(path, path, SQLITE_OPEN_READONLY);
    if (status.ok()) {
        status = LearnColumns();
    }
    // A file in write-ahead mode is read through an index file beside it, which a reader who
    // may not write the folder cannot make, nor anyone on a full disk (a disk I/O error): such
    // a file is read as it was last completed.
    if (db_ && (status.code == RecordsCode::CannotOpen || status.code == RecordsCode::ReadOnly ||
                status.code == RecordsCode::Failed)) {
        status =
            OpenFile(path, FileUri(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        if (status.ok()) {
            status = LearnColumns();
        }
    }
    if (!status.ok()) {
        db_.reset();
    }
    return status;
}

RecordsStatus RecordStore::Insert(const JobRecord& record, const char* verb) {
    if (!db_) {
        return NotOpen();
    }
    std::string marks;
    for (std::size_t k = 0; k < RecordColumns().size(); ++k) {
        marks += k == 0 ? "?" : ", ?";
    }
    Statement insert(db_.get(), std::string(verb) + " INTO jobs (" + RecordColumnList() +
                                    ") VALUES (" + marks + ")");
    const std::vector<FieldText> fields = RecordToFields(record);
    for (std::size_t k = 0; k < fields.size(); ++k) {
        insert.Bind(static_cast<int>(k + 1), fields[k]);
    }
    return SqliteStatus(db_.get(), insert.Step(), path_, "add a record");
}

RecordsStatus RecordStore::Add(const JobRecord& record) {
    return Insert(record, "INSERT");
}

RecordsStatus RecordStore::Replace(const JobRecord& record) {
    return Insert(record, "INSERT OR REPLACE");
}

RecordsStatus RecordStore::Find(const RecordFilter& filter, std::vector<JobRecord>& records) {
    if (!db_) {
        return NotOpen();
    }
    records.clear();
    damaged_.clear();
    if (columns_.empty()) {
        return RecordsStatus::Success();  // a file no job has written to yet
    }
    Statement select(db_.get(), "SELECT " + columns_ +
                                    " FROM jobs"
                                    " WHERE (?1 IS NULL OR started_utc >= ?1)"
                                    " AND (?2 IS NULL OR port_device = ?2 OR port_name = ?2)"
                                    " AND (?3 = 0 OR (succeeded = 0 AND result_code != ?5))"
                                    " AND (?6 = 0 OR (succeeded = 0 AND result_code = ?5))"
                                    " ORDER BY started_utc DESC, rowid DESC LIMIT ?4");
    auto optional = [](const std::string& text) {
        return text.empty() ? FieldText() : FieldText(text);
    };
    select.Bind(1, optional(filter.sinceUtc));
    select.Bind(2, optional(filter.port));
    select.BindInteger(3, filter.failedOnly ? 1 : 0);
    select.BindInteger(4, filter.limit == 0 ? -1 : static_cast<sqlite3_int64>(filter.limit));
    select.BindInteger(5, RC_USER_CANCELED);
    select.BindInteger(6, filter.cancelledOnly ? 1 : 0);
    return ReadRecords(select, db_.get(), path_, records, damaged_);
}

RecordsStatus RecordStore::Unpushed(std::vector<JobRecord>& records) {
    if (!db_) {
        return NotOpen();
    }
    records.clear();
    damaged_.clear();
    if (columns_.empty()) {
        return RecordsStatus::Success();
    }
    Statement select(db_.get(), "SELECT " + columns_ +
                                    " FROM jobs WHERE pushed_utc IS NULL"
                                    " AND (ended_utc != '' OR started_utc < ?1)"
                                    " ORDER BY started_utc, rowid");
    select.Bind(1, FormatUtc(std::chrono::system_clock::now() -
                             std::chrono::seconds(UNFINISHED_PUSH_AFTER_S)));
    return ReadRecords(select, db_.get(), path_, records, damaged_);
}

RecordsStatus RecordStore::MarkPushed(const std::string& uuid) {
    if (!db_) {
        return NotOpen();
    }
    Statement update(db_.get(), "UPDATE jobs SET pushed_utc = ?1 WHERE uuid = ?2");
    update.Bind(1, UtcNow());
    update.Bind(2, uuid);
    return SqliteStatus(db_.get(), update.Step(), path_, "mark a record as copied");
}

}  // namespace stb::records
