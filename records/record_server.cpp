// The libpq side of the records: one connection, the table's creation under an advisory lock
// (two stations may start at once), and parameterised inserts that skip a UUID already there.
#include "records/record_server.h"

#include <libpq-fe.h>

#include <vector>

#include "records/connection_redaction.h"
#include "records/record_fields.h"

namespace stb::records {
namespace {

// Column types on the server; the row's texts are converted by the server on insert.
const char* const CREATE_TABLE =
    "CREATE TABLE IF NOT EXISTS stbflash_jobs ("
    " uuid uuid PRIMARY KEY, host text NOT NULL, program text NOT NULL,"
    " program_version text NOT NULL, started_utc timestamptz NOT NULL,"
    " ended_utc timestamptz NOT NULL, port_device text NOT NULL, port_name text NOT NULL,"
    " bay text NOT NULL, kind text NOT NULL, upgrade_type text NOT NULL,"
    " image_path text NOT NULL, image_size bigint NOT NULL, image_sha256 text NOT NULL,"
    " sn_text text NOT NULL,"
    " before_flash_id bigint, before_flash_size bigint, before_loader_version bigint,"
    " before_damaged boolean,"
    " before_chunks jsonb,"
    " after_flash_id bigint, after_flash_size bigint, after_loader_version bigint,"
    " after_damaged boolean,"
    " after_chunks jsonb,"
    " verification text NOT NULL, verification_result text NOT NULL,"
    " succeeded boolean NOT NULL, result_code bigint NOT NULL, result_text text NOT NULL,"
    " bytes_sent bigint NOT NULL, bytes_received bigint NOT NULL, block_misses bigint NOT NULL,"
    " stage_durations jsonb NOT NULL,"
    " received_utc timestamptz NOT NULL DEFAULT now())";

// Any fixed number serves as the lock's key, as long as every station uses the same.
const char* const LOCK_TABLE_CREATION = "SELECT pg_advisory_xact_lock(5172016)";

// The server takes only UTF-8 text; paths and the receiver's texts need not be. Each byte that
// does not belong to a well-formed sequence becomes U+FFFD.
std::string AsUtf8(const std::string& text) {
    std::string out;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    for (std::size_t k = 0; k < text.size();) {
        const unsigned char lead = byte(k);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
            high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        bool whole = length > 0 && k + length <= text.size();
        for (std::size_t i = 1; whole && i < length; ++i) {
            const unsigned char next = byte(k + i);
            whole = i == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (whole) {
            out.append(text, k, length);
            k += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++k;
        }
    }
    return out;
}

// The server's notices ("already exists, skipping") are no concern of the person at the bench.
void IgnoreNotice(void*, const char*) {}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

void RecordServer::Closer::operator()(pg_conn* connection) const {
    PQfinish(connection);
}

RecordServer::RecordServer() = default;
RecordServer::~RecordServer() = default;

RecordsStatus RecordServer::Failure(RecordsCode code, const std::string& operation,
                                    const std::string& detail) const {
    return RecordsStatus::Failure(code, "records server " + RedactConnection(url_) + ": cannot " +
                                            operation + ": " +
                                            ScrubPassword(Trimmed(detail), url_));
}

RecordsStatus RecordServer::Connect(const std::string& url) {
    url_ = url;
    const std::string timeout = std::to_string(SERVER_CONNECT_TIMEOUT_S);
    // Values in the URL itself come later and win over these defaults.
    const char* const keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* const values[] = {timeout.c_str(), "stbflash", url.c_str(), nullptr};
    connection_.reset(PQconnectdbParams(keywords, values, 1));
    if (!connection_) {
        return Failure(RecordsCode::ServerUnreachable, "connect", "out of memory");
    }
    if (PQstatus(connection_.get()) != CONNECTION_OK) {
        const RecordsStatus status =
            Failure(RecordsCode::ServerUnreachable, "connect", PQerrorMessage(connection_.get()));
        connection_.reset();
        return status;
    }
    PQsetNoticeProcessor(connection_.get(), IgnoreNotice, nullptr);
    RecordsStatus status = Execute("BEGIN", "make the records table");
    if (status.ok()) {
        status = Execute(LOCK_TABLE_CREATION, "make the records table");
    }
    if (status.ok()) {
        status = Execute(CREATE_TABLE, "make the records table");
    }
    if (status.ok()) {
        return Execute("COMMIT", "make the records table");
    }
    connection_.reset();
    return status;
}

RecordsStatus RecordServer::Outcome(PGresult* result, const std::string& operation) const {
    const ExecStatusType outcome = PQresultStatus(result);
    const std::string detail = PQresultErrorMessage(result);
    PQclear(result);
    if (outcome == PGRES_COMMAND_OK || outcome == PGRES_TUPLES_OK) {
        return RecordsStatus::Success();
    }
    const bool lost = PQstatus(connection_.get()) != CONNECTION_OK;
    return Failure(lost ? RecordsCode::ServerUnreachable : RecordsCode::ServerRefused, operation,
                   detail.empty() ? PQerrorMessage(connection_.get()) : detail);
}

RecordsStatus RecordServer::Execute(const std::string& sql, const std::string& operation) {
    return Outcome(PQexec(connection_.get(), sql.c_str()), operation);
}

RecordsStatus RecordServer::Put(const JobRecord& record) {
    if (!connection_) {
        return Failure(RecordsCode::ServerUnreachable, "copy a record", "not connected");
    }
    std::vector<FieldText> fields = RecordToFields(record);
    for (FieldText& field : fields) {
        if (field) {
            field = AsUtf8(*field);
        }
    }
    std::string marks;
    std::vector<const char*> values;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        marks += (k == 0 ? "$" : ", $") + std::to_string(k + 1);
        values.push_back(fields[k] ? fields[k]->c_str() : nullptr);
    }
    const std::string insert = std::string("INSERT INTO ") + SERVER_TABLE + " (" +
                               RecordColumnList() + ") VALUES (" + marks +
                               ") ON CONFLICT (uuid) DO NOTHING";
    return Outcome(PQexecParams(connection_.get(), insert.c_str(), static_cast<int>(values.size()),
                                nullptr, values.data(), nullptr, nullptr, 0),
                   "copy the record " + record.uuid);
}

RecordsStatus PushUnpushed(RecordStore& store, const std::string& url, std::size_t& copied) {
    copied = 0;
    std::vector<JobRecord> waiting;
    RecordsStatus status = store.Unpushed(waiting);
    if (!status.ok() || waiting.empty()) {
        return status;
    }
    RecordServer server;
    status = server.Connect(url);
    // A record the server refuses must not hold back the ones after it.
    RecordsStatus refusal;
    for (const JobRecord& record : waiting) {
        if (!status.ok()) {
            break;
        }
        status = server.Put(record);
        if (status.code == RecordsCode::ServerRefused) {
            refusal = refusal.ok() ? status : refusal;
            status = RecordsStatus::Success();
            continue;
        }
        if (status.ok()) {
            status = store.MarkPushed(record.uuid);
        }
        if (status.ok()) {
            ++copied;
        }
    }
    if (status.ok()) {
        status = refusal;
    }
    if (!status.ok()) {
        status.reason +=
            "; " + std::to_string(waiting.size() - copied) + " record(s) wait to be copied";
    }
    return status;
}

}  // namespace stb::records
