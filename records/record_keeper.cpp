// The records file first, the server second: a record is safe on this PC before any copy is
// tried, and a failed copy leaves it waiting for the next job or `stbflash history --push`.
#include "records/record_keeper.h"

#include "common/printable_text.h"
#include "records/record_server.h"
#include "records/record_store.h"
#include "records/records_location.h"
#include "records/waiting_records.h"

namespace stb::records {

StoredRecord StoreRecord(const JobRecord& record, const RecordsPlace& place, bool replacing) {
    const std::string path = RecordsFilePath(place.file);
    if (path.empty()) {
        return {{"Job record not kept: no home folder to keep it in; give --records FILE."},
                "",
                "",
                {}};
    }
    RecordStore store;
    RecordsStatus status = store.Open(path);
    if (status.ok()) {
        status = replacing ? store.Replace(record) : store.Add(record);
    }
    if (status.ok()) {
        AddWaitingRecords(store);
    } else if (status.code == RecordsCode::Failed || status.code == RecordsCode::Busy) {
        // The file is sound but could not take the record now (a full disk, a long writer).
        std::string where;
        std::string why;
        if (KeepWaiting(record, path, where, why)) {
            return {{"Job record not written to " + path + " yet (" + status.reason +
                     "); it waits in " + where +
                     " and goes into the records file with the next "
                     "job's record"},
                    "",
                    "",
                    {}};
        }
        return {
            {"Job record not kept: " + status.reason + "; nor can it wait: " + why}, "", "", {}};
    } else {
        return {{"Job record not kept: " + status.reason}, "", "", {}};
    }
    StoredRecord stored{{}, path, "", {}};
    status = ServerUrlFor(place.server, path, stored.serverUrl, stored.settingsNotes);
    if (!status.ok()) {
        stored.serverUrl.clear();
        stored.notes.push_back(NotCopiedNote(path, status));
    }
    return stored;
}

RecordsStatus CopyWaitingRecords(const std::string& path, const std::string& url,
                                 const GiveUpCheck& giveUp, std::vector<std::string>& damaged) {
    RecordStore store;
    RecordsStatus status = store.Open(path);
    if (status.ok()) {
        std::size_t copied = 0;
        status = PushUnpushed(store, url, copied, giveUp);
    }
    damaged = store.damaged();
    return status;
}

std::string NotCopiedNote(const std::string& path, const RecordsStatus& status) {
    return "Job record kept in " + path + " but not copied to the records server: " + status.reason;
}

std::string DamagedRecordNote(const std::string& path, const std::string& record) {
    return "records file " + path + ": the record " + PrintableText(record) +
           " is damaged; it is left out";
}

}  // namespace stb::records
