// Builds without the records layer (the Windows one: Debian has no SQLite or libpq for it):
// no listener, and the history command and records options are not offered.
#include "cli/commands.h"
#include "cli/job_records.h"

namespace stb::cli {

std::unique_ptr<JobEvents> MakeJobRecords(const RecordsOptions&, const RecordedJobs&,
                                          std::function<bool()>) {
    return nullptr;
}

void AddRecordsOptions(CLI::App&, RecordsOptions&) {}

void AddHistoryCommand(CLI::App&, CommandAction&) {}

}  // namespace stb::cli
