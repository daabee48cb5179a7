// The records of the job subcommands: a listener that keeps one record per job where the
// records options say, its notes on stderr.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli/records_options.h"
#include "job/job_events.h"

namespace stb::cli {

// Which jobs the records are of.
struct RecordedJobs {
    std::string snText;                // the image's "SN: " text, empty for a dump
    std::string bay;                   // the station bay's label, empty elsewhere
    bool waitingForReceivers = false;  // a loop: a job that found no receiver is not kept
};

// A listener for the jobs of one subcommand. ending, when given, says that a signal ends the
// program: the copy to the records server is then not waited for on the way out (its records wait
// for the next job or push).
std::unique_ptr<JobEvents> MakeJobRecords(const RecordsOptions& options, const RecordedJobs& jobs,
                                          std::function<bool()> ending = {});

}  // namespace stb::cli
