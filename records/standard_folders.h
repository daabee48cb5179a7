// The folders the system names for a user's job records and settings when no option or variable
// names a records file. The platform half lives in standard_folders_<platform>.cpp.
#pragma once

#include <string>

namespace stb::records {

struct StandardFolders {
    // Where the records file is kept: data of this PC, not carried to another.
    std::string records;
    // Where settings.conf is kept: the user's own, which may follow the user between PCs.
    std::string settings;
};

// Both empty when the system names no such folder (no home on a POSIX system).
StandardFolders StandardRecordsFolders();

}  // namespace stb::records
