// Records for the tests with every field set to a value of its own, so that a field lost or
// swapped on the way through a store shows.
#pragma once

#include <string>

#include "records/job_record.h"

namespace stb::test {

// A finished job of kind; n varies its UUID, times and port.
records::JobRecord SampleRecord(const std::string& kind, int n);

// Field-by-field equality, with the field that differs named in the failure.
void ExpectSameRecord(const records::JobRecord& got, const records::JobRecord& want);

}  // namespace stb::test
