// Builds without the records layer (the Windows one: Debian has no SQLite or libpq for it): the
// bays keep no records.
#include "ui/station/bay_records.h"

namespace stb {

std::unique_ptr<JobEvents> MakeBayRecords(const std::string&, const std::string&,
                                          std::function<void(const std::string&)>) {
    return nullptr;
}

}  // namespace stb
