// The job records a Windows program kept in a file, read as the Linux history reads them.
#pragma once

#include <string>
#include <vector>

#include "records/job_record.h"

namespace stb::test {

// Every record of the file, newest first; the test fails when the file cannot be read.
std::vector<records::JobRecord> KeptRecords(const std::string& file);

}  // namespace stb::test
