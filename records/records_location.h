// Where the records live and which server they are copied to: the records file from an option,
// STBFLASH_RECORDS or the system's folder for it, and the server's URL from an option or the
// settings file.
#pragma once

#include <string>
#include <vector>

#include "records/records_status.h"

namespace stb::records {

inline constexpr const char* RECORDS_FILE_VARIABLE = "STBFLASH_RECORDS";
inline constexpr const char* RECORDS_FILE_NAME = "jobs.sqlite";
inline constexpr const char* SETTINGS_FILE_NAME = "settings.conf";
inline constexpr const char* SERVER_SETTING = "records-server";

// The option's file when given, else $STBFLASH_RECORDS, else jobs.sqlite in the system's records
// folder: $XDG_STATE_HOME/stbflash (~/.local/state/... when unset), on Windows
// %LOCALAPPDATA%\stbflash; empty when the system names none.
std::string RecordsFilePath(const std::string& option);

// The settings file of a records file: for the standard one, settings.conf in the system's
// settings folder (on Windows %APPDATA%\stbflash, elsewhere the records' own); for any other,
// the one beside it.
std::string SettingsPathFor(const std::string& recordsFile);

// The server's URL: the option's when given, else the settings file's "records-server = URL"
// line; empty (and success) when neither names one. notes receives a line for each key of the
// settings file that is no setting (with the nearest one), which would otherwise set nothing
// without a word.
RecordsStatus ServerUrlFor(const std::string& option, const std::string& recordsFile,
                           std::string& url, std::vector<std::string>& notes);

}  // namespace stb::records
