// A record as the row both databases keep: its columns in one fixed order and every value as
// text (NULL where a report is missing), so that the SQLite file, the server and the CSV output
// take the same row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/job_record.h"

namespace stb::records {

using FieldText = std::optional<std::string>;

// The columns of a record's row, in order.
const std::vector<std::string>& RecordColumns();

// "col1, col2, ..." of RecordColumns().
std::string RecordColumnList();

std::vector<FieldText> RecordToFields(const JobRecord& record);

// False when a value does not read as its column's type; record is then left as it was.
bool RecordFromFields(const std::vector<FieldText>& fields, JobRecord& record);

}  // namespace stb::records
