// Registration of the records options.
#include "cli/records_options.h"

namespace stb::cli {

void AddRecordsOptions(CLI::App& command, RecordsOptions& options) {
    command.add_option("--records", options.file,
                       "The job records file (default: $STBFLASH_RECORDS, else jobs.sqlite in "
                       "$XDG_STATE_HOME/stbflash, on Windows in %LOCALAPPDATA%\\stbflash)");
    command.add_option("--records-server", options.server,
                       "A PostgreSQL URL the records are copied to (default: records-server in "
                       "settings.conf beside the records file, on Windows in "
                       "%APPDATA%\\stbflash for the default one); keep its password in a "
                       "pgpass file");
}

}  // namespace stb::cli
