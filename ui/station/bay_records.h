// The records of a station bay's jobs, where the program keeps any: built only where the records
// layer is (not on Windows, whose build has no SQLite or PostgreSQL client).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "job/job_events.h"

namespace stb {

// The listener that keeps a record of each job of the bay labelled bay, under the station
// window's name, in the default records file and the server its settings name. notes hears, from
// any thread, why a record could not be kept.
std::unique_ptr<JobEvents> MakeBayRecords(const std::string& bay, const std::string& snText,
                                          std::function<void(const std::string&)> notes);

}  // namespace stb
