// The job records as `stbflash history` shows them to a person: one line per job under a
// heading, every text escaped, fitted to the terminal's width.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "records/job_record.h"

namespace stb::cli {

// The heading and one line per record. columns: the terminal's width, 0 for no limit. A table
// too wide first shows its fields in their shorter forms (the start without the year and
// seconds, the port without its folder, a failure without its stage), then puts each failure's
// whole reason on lines of its own below its row, wrapped to the width, and cuts the widest
// cells, each to no less than its heading.
std::vector<std::string> HistoryTableLines(const std::vector<records::JobRecord>& found,
                                           std::size_t columns);

}  // namespace stb::cli
