// The fixed texts of the boxes that the jobs and the choice of a dump's file show.
#pragma once

namespace stb {

inline constexpr const char* CAPTION_ERROR = "Error";
inline constexpr const char* CAPTION_WARNING = "Warning";

inline constexpr const char* TEXT_CANNOT_OPEN_PORT = "Can not open serial port!";
inline constexpr const char* TEXT_NO_MEMORY_FOR_DUMP = "Can not allocate memory!";
inline constexpr const char* TEXT_CANNOT_WRITE_FILE = "Can not write file!";
inline constexpr const char* TEXT_ENTER_FILE = "Please enter file!";
// A stage threw something other than a want of memory; its details say what.
inline constexpr const char* TEXT_JOB_FAULT = "The job stopped on an unexpected failure.";

}  // namespace stb
