// Where the records live and which server they are copied to: the records file from an option,
// STBFLASH_RECORDS or the XDG state folder, and the server's URL from an option or the settings
// file beside the records file.
#pragma once

#include <string>
#include <vector>

#include "records/records_status.h"

namespace stb::records {

inline constexpr const char* RECORDS_FILE_VARIABLE = "STBFLASH_RECORDS";
inline constexpr const char* SETTINGS_FILE_NAME = "settings.conf";
inline constexpr const char* SERVER_SETTING = "records-server";

// The option's file when given, else $STBFLASH_RECORDS, else
// $XDG_STATE_HOME/stbflash/jobs.sqlite (~/.local/state/... when unset); empty when no home is
// known either.
std::string RecordsFilePath(const std::string& option);

// The settings file in the records file's folder.
std::string SettingsPathFor(const std::string& recordsFile);

// The server's URL: the option's when given, else the settings file's "records-server = URL"
// line; empty (and success) when neither names one. notes receives a line for each key of the
// settings file that is no setting (with the nearest one), which would otherwise set nothing
// without a word.
RecordsStatus ServerUrlFor(const std::string& option, const std::string& recordsFile,
                           std::string& url, std::vector<std::string>& notes);

}  // namespace stb::records
