// `stbflash history [--since DATE] [--port DEV] [--failed | --cancelled] [--limit N] [--json |
// --csv]
// [--push]`: the job records of this PC, newest first, as a table, JSON lines or CSV; or, with
// --push, the records not yet on the shared server copied there.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/history_table.h"
#include "cli/records_options.h"
#include "common/printable_text.h"
#include "records/connection_redaction.h"
#include "records/record_fields.h"
#include "records/record_identity.h"
#include "records/record_json.h"
#include "records/record_keeper.h"
#include "records/record_server.h"
#include "records/record_store.h"
#include "records/records_location.h"

namespace stb::cli {
namespace {

using records::JobRecord;

struct HistoryOptions {
    RecordsOptions records;
    std::string since;
    std::string port;
    bool failed = false;
    bool cancelled = false;
    std::size_t limit = 0;
    bool json = false;
    bool csv = false;
    bool push = false;
};

// A spreadsheet runs a cell that begins with one of these as a formula.
constexpr const char* FORMULA_STARTS = "=+-@\t\r";

std::string CsvField(const records::FieldText& field) {
    if (!field) {
        return {};
    }
    // Paths and receiver texts may begin so: such a cell is kept as text by a leading quote.
    const std::string guarded =
        !field->empty() && std::strchr(FORMULA_STARTS, (*field)[0]) != nullptr ? "'" + *field
                                                                               : *field;
    // Escaped as in the table, for CSV reaches terminals too; so no cell holds a line break.
    const std::string cell = PrintableText(guarded);
    if (cell.find_first_of(",\"") == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    for (const char c : cell) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

void PrintCsv(const std::vector<JobRecord>& found) {
    std::cout.flush();
    // Where the output cannot pass CR LF as it is, its own LF becomes one.
    const char* const lineEnd = KeepOutputLineEnds() ? "\r\n" : "\n";
    const std::vector<std::string>& columns = records::RecordColumns();
    for (std::size_t k = 0; k < columns.size(); ++k) {
        std::cout << (k == 0 ? "" : ",") << columns[k];
    }
    std::cout << lineEnd;
    for (const JobRecord& record : found) {
        const std::vector<records::FieldText> fields = records::RecordToFields(record);
        for (std::size_t k = 0; k < fields.size(); ++k) {
            std::cout << (k == 0 ? "" : ",") << CsvField(fields[k]);
        }
        std::cout << lineEnd;
    }
}

// An indent of -1 keeps each object on one line, and line breaks inside texts are escaped, so a
// reader can split the output at newlines. No records give no output.
void PrintJsonLines(const std::vector<JobRecord>& found) {
    for (const JobRecord& record : found) {
        // Paths and receiver texts need not be UTF-8; such bytes are replaced, not fatal.
        std::cout << records::RecordToJson(record).dump(-1, ' ', false,
                                                        nlohmann::json::error_handler_t::replace)
                  << "\n";
    }
}

// The width is asked for only on a terminal. Piped or redirected output passes 0, which means no
// limit, so no cell is shortened or cut there.
void PrintTable(const std::vector<JobRecord>& found) {
    const std::size_t columns =
        IsTerminal(StandardStream::Output) ? OutputTerminalSize().columns : 0;
    for (const std::string& line : HistoryTableLines(found, columns)) {
        std::cout << line << "\n";
    }
}

// Call it after Find or PushUnpushed, as both callers here do. The notes go to stderr so that they
// never mix with CSV or JSON on stdout.
void TellDamaged(const records::RecordStore& store) {
    for (const std::string& record : store.damaged()) {
        std::cerr << "stbflash: " << records::DamagedRecordNote(store.path(), record) << "\n";
    }
}

// A person's "no" for --limit 0, rather than CLI11's range up to the largest double.
std::string CheckLimit(const std::string& value) {
    // Digits only, so an empty value, "-1" and "1.5" are refused here.
    const bool number =
        !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    // One digit other than 0 makes the number at least 1: "010" passes, "000" does not. An empty
    // string tells CLI11 that the value is good.
    return number && value.find_first_not_of('0') != std::string::npos
               ? std::string()
               : "--limit takes a number of jobs, 1 or more, not \"" + value + "\"";
}

bool Filtered(const HistoryOptions& options) {
    return !options.since.empty() || !options.port.empty() || options.failed || options.cancelled;
}

int Push(records::RecordStore& store, const HistoryOptions& options) {
    std::string url;
    std::vector<std::string> settingsNotes;
    const records::RecordsStatus setting =
        records::ServerUrlFor(options.records.server, store.path(), url, settingsNotes);
    for (const std::string& note : settingsNotes) {
        std::cerr << "stbflash: " << note << "\n";
    }
    if (!setting.ok()) {
        std::cerr << "stbflash: " << setting.reason << "\n";
        return EXIT_REJECTED;
    }
    if (url.empty()) {
        std::cerr << "stbflash: no records server: give --records-server URL or set "
                  << records::SERVER_SETTING << " in " << records::SettingsPathFor(store.path())
                  << "\n";
        return EXIT_USAGE;
    }
    std::size_t copied = 0;
    const records::RecordsStatus status = records::PushUnpushed(store, url, copied);
    TellDamaged(store);
    std::cout << copied << " record(s) copied to " << records::RedactConnection(url) << "\n";
    if (!status.ok()) {
        std::cerr << "stbflash: " << status.reason << "\n";
        return EXIT_REJECTED;
    }
    return EXIT_OK;
}

int RunHistory(const HistoryOptions& options) {
    records::RecordFilter filter;
    if (!options.since.empty() && !records::ParseUtcDate(options.since, filter.sinceUtc)) {
        std::cerr << "stbflash: --since takes a UTC date as YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS], "
                     "not \""
                  << options.since << "\"\n";
        return EXIT_USAGE;
    }
    filter.port = options.port;
    filter.failedOnly = options.failed;
    filter.cancelledOnly = options.cancelled;
    filter.limit = options.limit;
    const std::string path = records::RecordsFilePath(options.records.file);
    if (path.empty()) {
        std::cerr << "stbflash: no home folder for the job records; give --records FILE\n";
        return EXIT_USAGE;
    }
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        std::cerr << "No job records in " << path << " yet.\n";
        return EXIT_OK;
    }
    records::RecordStore store;
    // Showing needs only read access; a push marks what it copied.
    records::RecordsStatus status = options.push ? store.Open(path) : store.OpenForReading(path);
    if (!status.ok()) {
        std::cerr << "stbflash: " << status.reason << "\n";
        return EXIT_REJECTED;
    }
    if (options.push) {
        return Push(store, options);
    }
    std::vector<JobRecord> found;
    status = store.Find(filter, found);
    if (!status.ok()) {
        std::cerr << "stbflash: " << status.reason << "\n";
        return EXIT_REJECTED;
    }
    TellDamaged(store);
    if (options.csv) {
        PrintCsv(found);
    } else if (options.json) {
        PrintJsonLines(found);
    } else if (found.empty()) {
        std::cerr << (Filtered(options) ? "No recorded job matches in " : "No job records in ")
                  << path << ".\n";
    } else {
        PrintTable(found);
    }
    return EXIT_OK;
}

}  // namespace

void AddHistoryCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<HistoryOptions>();
    CLI::App* history = app.add_subcommand(
        "history", "Show the jobs recorded on this PC, newest first, or copy them to the server");
    AddRecordsOptions(*history, options->records);
    history->add_option("--since", options->since, "Only jobs started at or after this UTC date");
    history->add_option("--port", options->port, "Only jobs on this port (device or stable name)");
    CLI::Option* failed =
        history->add_flag("--failed", options->failed, "Only jobs that failed (not cancelled)");
    history->add_flag("--cancelled", options->cancelled, "Only jobs that were cancelled")
        ->excludes(failed);
    history->add_option("--limit", options->limit, "At most this many jobs")
        ->check(CheckLimit, "N");
    CLI::Option* json = history->add_flag("--json", options->json, "One JSON object per line");
    CLI::Option* csv = history->add_flag("--csv", options->csv, "CSV with a header line");
    json->excludes(csv);
    history->add_flag("--push", options->push,
                      "Copy the records not yet on the records server there, and show nothing");
    history->callback([options, &action] { action = [options] { return RunHistory(*options); }; });
}

}  // namespace stb::cli
