// The records of the job subcommands: a listener that keeps one record per job where the
// records options say, its notes on stderr. Builds without the records layer make none.
#pragma once

#include <memory>
#include <string>

#include "cli/records_options.h"
#include "job/job_events.h"

namespace stb::cli {

// A listener for the jobs of one subcommand, or null when this build keeps no records. snText
// is the image's "SN: " text, empty for a dump; bay the station bay's label.
std::unique_ptr<JobEvents> MakeJobRecords(const RecordsOptions& options, const std::string& snText,
                                          const std::string& bay = "");

}  // namespace stb::cli
