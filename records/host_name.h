// The name of the PC a job ran on, as the records keep it.
#pragma once

#include <string>

namespace stb::records {

// The system's host name; empty when it has none.
std::string HostName();

}  // namespace stb::records
