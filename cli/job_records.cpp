// The command line's records listener: the program's name and version, and its notes printed
// as the command line prints every other warning.
#include "cli/job_records.h"

#include <iostream>

#include "build_info.h"
#include "records/records_listener.h"

namespace stb::cli {

std::unique_ptr<JobEvents> MakeJobRecords(const RecordsOptions& options, const RecordedJobs& jobs,
                                          std::function<bool()> ending) {
    auto listener = std::make_unique<records::RecordsListener>(
        records::RecordsPlace{options.file, options.server},
        records::RecordContext{"stbflash", BUILD_VERSION, jobs.bay, jobs.snText,
                               jobs.waitingForReceivers},
        [](const std::string& note) { std::cerr << "stbflash: " << note << "\n"
                                                << std::flush; });
    listener->SetEnding(std::move(ending));
    return listener;
}

}  // namespace stb::cli
