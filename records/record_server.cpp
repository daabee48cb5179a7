// The libpq side of the records: one connection, the table's creation under an advisory lock
// (two stations may start at once), and parameterised inserts that skip a UUID already there.
#include "records/record_server.h"

#include <libpq-fe.h>

#include <chrono>
#include <vector>

#include "common/printable_text.h"
#include "records/connection_redaction.h"
#include "records/record_fields.h"
#include "records/server_tls.h"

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
    " image_sn_text text NOT NULL, receiver_sn_text text NOT NULL,"
    " before_flash_id bigint, before_flash_size bigint, before_loader_version bigint,"
    " before_damaged boolean,"
    " before_chunks jsonb,"
    " after_flash_id bigint, after_flash_size bigint, after_loader_version bigint,"
    " after_damaged boolean,"
    " after_chunks jsonb,"
    " verification text NOT NULL, verification_result text NOT NULL,"
    " succeeded boolean NOT NULL, result_code bigint NOT NULL, result_text text NOT NULL,"
    " result_reason text NOT NULL,"
    " bytes_sent bigint NOT NULL, bytes_received bigint NOT NULL, block_misses bigint NOT NULL,"
    " stage_durations jsonb NOT NULL,"
    " received_utc timestamptz NOT NULL DEFAULT now())";

// A table made by an older stbflash had one SN column, the image's; stations of that version may
// still copy to it, so its column stays and only loses its NOT NULL.
const char* const UPDATE_TABLE =
    "DO $$ BEGIN"
    " IF NOT EXISTS (SELECT 1 FROM information_schema.columns WHERE table_schema ="
    " current_schema() AND table_name = 'stbflash_jobs' AND column_name = 'image_sn_text') THEN"
    " ALTER TABLE stbflash_jobs ADD COLUMN image_sn_text text NOT NULL DEFAULT '',"
    " ADD COLUMN receiver_sn_text text NOT NULL DEFAULT '',"
    " ADD COLUMN result_reason text NOT NULL DEFAULT '', ALTER COLUMN sn_text DROP NOT NULL;"
    " UPDATE stbflash_jobs SET image_sn_text = sn_text;"
    " END IF; END $$";

// Any fixed number serves as the lock's key, as long as every station uses the same.
const char* const LOCK_TABLE_CREATION = "SELECT pg_advisory_xact_lock(5172016)";

// The server takes only UTF-8 text; paths and the receiver's texts need not be. Each byte that
// does not belong to a well-formed sequence becomes U+FFFD.
std::string AsUtf8(const std::string& text) {
    std::string out;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // Each turn either copies one whole sequence and moves past it, or replaces a single byte and
    // moves on by one.
    for (std::size_t k = 0; k < text.size();) {
        const unsigned char lead = byte(k);
        // A length still 0 after the tests marks a byte that cannot start a sequence: 80 to BF,
        // C0, C1 and F5 to FF. The bounds low and high hold for the second byte only; later ones
        // may be anything from 80 to BF.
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
            // After F0, a second byte below 90 would be an overlong form; after F4, one above 8F
            // would go past U+10FFFF, the last code point.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // A sequence cut off by the end of the text fails here, before the loop could read beyond
        // it.
        bool whole = length > 0 && k + length <= text.size();
        for (std::size_t i = 1; whole && i < length; ++i) {
            const unsigned char next = byte(k + i);
            // For ED A0 80, a surrogate, the second byte A0 is above high (9F), so ED is replaced;
            // A0 and 80 then fail as leads, which makes three U+FFFD in all.
            whole = i == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (whole) {
            out.append(text, k, length);
            k += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only the lead is skipped, so that a good character behind it survives: E2 41 becomes
            // U+FFFD and then "A".
            ++k;
        }
    }
    return out;
}

// The server's notices ("already exists, skipping") are no concern of the person at the bench.
void IgnoreNotice(void*, const char*) {}

// libpq ends its messages with a line break, which would split a note meant to be one line.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

// Defined here so that the header gets by with a forward declaration of pg_conn. PQfinish is also
// due for a connection whose sign-in failed, so resetting connection_ is right in every state.
void RecordServer::Closer::operator()(pg_conn* connection) const {
    PQfinish(connection);
}

RecordServer::RecordServer(GiveUpCheck giveUp) : giveUp_(std::move(giveUp)) {}
RecordServer::~RecordServer() = default;

// detail is mostly the server's text, and an operation may name a record by its UUID as the
// records file holds it: either may carry terminal controls and line breaks.
RecordsStatus RecordServer::Failure(RecordsCode code, const std::string& operation,
                                    const std::string& detail) const {
    return RecordsStatus::Failure(
        code, "records server " + RedactConnection(url_) + ": cannot " +
                  PrintableText(operation + ": " + ScrubSecrets(Trimmed(detail), url_)));
}

// Drops the connection because an answer may still be on its way and would be mixed up with the
// next statement's. The code is ServerUnreachable, which ends the loop in PushUnpushed, where a
// ServerRefused would let it go on.
RecordsStatus RecordServer::Abandon(SocketWait wait, const std::string& operation,
                                    int limitSeconds) {
    // Copied into a string before the reset below, since libpq's message belongs to the connection
    // and goes with it.
    const std::string detail =
        wait == SocketWait::TimedOut  ? "no answer within " + std::to_string(limitSeconds) + " s"
        : wait == SocketWait::GivenUp ? "the program ended before the server answered"
                                      : PQerrorMessage(connection_.get());
    connection_.reset();
    return Failure(RecordsCode::ServerUnreachable, operation, detail);
}

RecordsStatus RecordServer::SignIn(const std::string& url) {
    const std::string timeout = std::to_string(SERVER_CONNECT_TIMEOUT_S);
    // Values in the URL itself come later and win over these defaults.
    const char* const keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* const values[] = {timeout.c_str(), "stbflash", url.c_str(), nullptr};
    connection_.reset(PQconnectStartParams(keywords, values, 1));
    if (!connection_) {
        return Failure(RecordsCode::ServerUnreachable, "connect", "out of memory");
    }
    // The whole sign-in, every address tried, within one limit: the library's own time-out
    // holds only for a connection that blocks.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(SERVER_CONNECT_TIMEOUT_S);
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(connection_.get()) != CONNECTION_BAD && polling != PGRES_POLLING_OK &&
           polling != PGRES_POLLING_FAILED) {
        const SocketWait wait = WaitForSocket(PQsocket(connection_.get()),
                                              polling == PGRES_POLLING_WRITING, deadline, giveUp_);
        if (wait != SocketWait::Ready) {
            return Abandon(wait, "connect", SERVER_CONNECT_TIMEOUT_S);
        }
        polling = PQconnectPoll(connection_.get());
    }
    if (PQstatus(connection_.get()) != CONNECTION_OK) {
        const std::string missingTls = MissingTlsReason(connection_.get());
        const RecordsStatus status =
            Failure(RecordsCode::ServerUnreachable, "connect",
                    missingTls.empty() ? PQerrorMessage(connection_.get()) : missingTls);
        connection_.reset();
        return status;
    }
    if (PQsetnonblocking(connection_.get(), 1) != 0) {
        return Abandon(SocketWait::Failed, "connect", SERVER_CONNECT_TIMEOUT_S);
    }
    return RecordsStatus::Success();
}

RecordsStatus RecordServer::Connect(const std::string& url) {
    url_ = url;
    RecordsStatus status = SignIn(url);
    if (!status.ok()) {
        return status;
    }
    PQsetNoticeProcessor(connection_.get(), IgnoreNotice, nullptr);
    // The server ends a statement that waits too long (for a lock, say) by itself.
    status = Execute("SET statement_timeout = " + std::to_string(SERVER_STATEMENT_LIMIT_MS),
                     "set the statement time-out");
    // The advisory lock lasts until the transaction ends, so it covers both table steps.
    // UPDATE_TABLE comes after CREATE_TABLE because it alters a table that must exist; on one just
    // made it finds image_sn_text and does nothing.
    for (const char* step : {"BEGIN", LOCK_TABLE_CREATION, CREATE_TABLE, UPDATE_TABLE, "COMMIT"}) {
        if (status.ok()) {
            status = Execute(step, "make the records table");
        }
    }
    if (!status.ok()) {
        // After a failed step COMMIT is skipped too; closing the connection makes the server roll
        // back and release the lock.
        connection_.reset();
    }
    return status;
}

// Works in two phases, pushing the statement out and then reading until libpq has no more results.
// One deadline covers both, so a slow send leaves less time for the answer.
RecordsStatus RecordServer::Exchange(bool sent, const std::string& operation) {
    pg_conn* connection = connection_.get();
    if (!sent) {
        return Abandon(SocketWait::Failed, operation, SERVER_STATEMENT_TIMEOUT_S);
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(SERVER_STATEMENT_TIMEOUT_S);
    // PQflush gives 0 when all is sent, 1 when some is left and -1 on failure.
    for (int flushed = PQflush(connection); flushed != 0; flushed = PQflush(connection)) {
        const SocketWait wait = flushed < 0
                                    ? SocketWait::Failed
                                    : WaitForSocket(PQsocket(connection), true, deadline, giveUp_);
        if (wait != SocketWait::Ready) {
            return Abandon(wait, operation, SERVER_STATEMENT_TIMEOUT_S);
        }
    }
    std::string failure;
    for (;;) {
        // PQgetResult would block while libpq is busy, so it is called only when a result, or the
        // end of them, is at hand.
        while (PQisBusy(connection) == 0) {
            PGresult* result = PQgetResult(connection);
            // Null ends the statement. It has to be reached even after an error, or the connection
            // would not accept the next one.
            if (result == nullptr) {
                if (failure.empty()) {
                    return RecordsStatus::Success();
                }
                // The distinction decides what PushUnpushed does: after a refusal it tries the
                // next record, after a lost connection it stops.
                const bool lost = PQstatus(connection) != CONNECTION_OK;
                return Failure(lost ? RecordsCode::ServerUnreachable : RecordsCode::ServerRefused,
                               operation, failure);
            }
            const ExecStatusType outcome = PQresultStatus(result);
            // The lock's SELECT answers with a row, the other statements with a plain completion;
            // both count as success. Only the first error is kept.
            if (outcome != PGRES_COMMAND_OK && outcome != PGRES_TUPLES_OK && failure.empty()) {
                failure = PQresultErrorMessage(result);
                // An empty text would pass for success at the end, hence the second source.
                failure = failure.empty() ? PQerrorMessage(connection) : failure;
            }
            PQclear(result);
        }
        SocketWait wait = WaitForSocket(PQsocket(connection), false, deadline, giveUp_);
        // Without taking in what arrived, PQisBusy would not change and the socket would stay
        // readable, so the loop would spin.
        if (wait == SocketWait::Ready && PQconsumeInput(connection) == 0) {
            wait = SocketWait::Failed;
        }
        if (wait != SocketWait::Ready) {
            return Abandon(wait, operation, SERVER_STATEMENT_TIMEOUT_S);
        }
    }
}

// For the program's own statements, which carry no data of a record; those values go through the
// parameters in Put.
RecordsStatus RecordServer::Execute(const std::string& sql, const std::string& operation) {
    return Exchange(PQsendQuery(connection_.get(), sql.c_str()) == 1, operation);
}

RecordsStatus RecordServer::Put(const JobRecord& record) {
    if (!connection_) {
        return Failure(RecordsCode::ServerUnreachable, "copy a record", "not connected");
    }
    std::vector<FieldText> fields = RecordToFields(record);
    // Fields without a value stay so and reach the server as NULL.
    for (FieldText& field : fields) {
        if (field) {
            field = AsUtf8(*field);
        }
    }
    std::string marks;
    std::vector<const char*> values;
    // For three fields marks becomes "$1, $2, $3". The pointers in values point into fields, which
    // must stay unchanged until the statement is handed to libpq.
    for (std::size_t k = 0; k < fields.size(); ++k) {
        marks += (k == 0 ? "$" : ", $") + std::to_string(k + 1);
        values.push_back(fields[k] ? fields[k]->c_str() : nullptr);
    }
    // The column list and the fields must agree in order and number. A UUID already on the server
    // completes without an error, so a record that arrived earlier but was not marked counts as
    // copied now.
    const std::string insert = std::string("INSERT INTO ") + SERVER_TABLE + " (" +
                               RecordColumnList() + ") VALUES (" + marks +
                               ") ON CONFLICT (uuid) DO NOTHING";
    // With no parameter types given the server takes them from the columns, and with no lengths or
    // formats each value is read as NUL-terminated text.
    return Exchange(
        PQsendQueryParams(connection_.get(), insert.c_str(), static_cast<int>(values.size()),
                          nullptr, values.data(), nullptr, nullptr, 0) == 1,
        "copy the record " + record.uuid);
}

RecordsStatus PushUnpushed(RecordStore& store, const std::string& url, std::size_t& copied,
                           const GiveUpCheck& giveUp) {
    copied = 0;
    std::vector<JobRecord> waiting;
    RecordsStatus status = store.Unpushed(waiting);
    // With nothing waiting the server is not contacted, so a job does not wait for one that is
    // down.
    if (!status.ok() || waiting.empty()) {
        return status;
    }
    RecordServer server(giveUp);
    status = server.Connect(url);
    // A record the server refuses must not hold back the ones after it.
    RecordsStatus refusal;
    // Each Put commits by itself, so a later failure undoes none of the earlier copies. A failed
    // Connect ends the loop before the first record.
    for (const JobRecord& record : waiting) {
        if (!status.ok()) {
            break;
        }
        status = server.Put(record);
        if (status.code == RecordsCode::ServerRefused) {
            // The first refusal is the one reported; status is cleared so that the loop goes on.
            refusal = refusal.ok() ? status : refusal;
            status = RecordsStatus::Success();
            continue;
        }
        if (status.ok()) {
            // Marked only after the server has confirmed the insert. If marking fails, the record
            // is sent again next time and skipped there by its UUID.
            status = store.MarkPushed(record.uuid);
        }
        if (status.ok()) {
            ++copied;
        }
    }
    // A failure that ended the loop takes precedence; a refusal is reported only when the loop ran
    // to its end.
    if (status.ok()) {
        status = refusal;
    }
    if (!status.ok()) {
        // Refused records count as waiting too. With five waiting, the second refused and the
        // connection lost at the fourth, copied is 2 and the note says 3.
        status.reason +=
            "; " + std::to_string(waiting.size() - copied) + " record(s) wait to be copied";
    }
    return status;
}

}  // namespace stb::records
