// A bay's records: every job kept where the records settings say, under the station window's
// name and version and the bay's label.
#include "ui/station/bay_records.h"

#include "build_info.h"
#include "records/records_listener.h"
#include "ui/station/station_texts.h"

namespace stb {

std::unique_ptr<JobEvents> MakeBayRecords(const std::string& bay, const std::string& snText,
                                          std::function<void(const std::string&)> notes) {
    // The default records file, and the server its settings.conf names, as the wizard's.
    return std::make_unique<records::RecordsListener>(
        records::RecordsPlace{},
        records::RecordContext{STATION_TITLE, BUILD_VERSION, bay, snText, true}, std::move(notes));
}

}  // namespace stb
