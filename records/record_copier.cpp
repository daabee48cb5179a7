// One worker thread per copier, started by the first copy it is asked for: it takes the latest
// request, copies without the lock held, and tells its notes without it too.
#include "records/record_copier.h"

#include <vector>

#include "records/record_keeper.h"

namespace stb::records {

RecordCopier::RecordCopier(RecordNotes notes) : notes_(std::move(notes)) {}

RecordCopier::~RecordCopier() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        giveUpAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(COPY_END_WAIT_MS);
    }
    asked_.notify_one();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void RecordCopier::Copy(const std::string& path, const std::string& url) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        pending_ = Destination{path, url};
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { Run(); });
        }
    }
    asked_.notify_one();
}

bool RecordCopier::GiveUp() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= giveUpAt_) {
            return true;
        }
    }
    return ending_ && ending_();
}

// Nothing thrown leaves the copier's thread: a copy that throws (for want of memory, as a rule)
// is a copy that failed, told as any other.
RecordsStatus RecordCopier::CopyCaught(const Destination& to, std::vector<std::string>& damaged) {
    try {
        return CopyWaitingRecords(
            to.path, to.url, [this] { return GiveUp(); }, damaged);
    } catch (const std::exception& e) {
        return RecordsStatus::Failure(RecordsCode::Failed, e.what());
    }
}

void RecordCopier::Run() {
    bool unreachable = false;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        asked_.wait(lock, [this] { return pending_ || stopping_; });
        // On the way out, a server that was just found unreachable is not waited for again.
        if (!pending_ || (stopping_ && unreachable)) {
            return;
        }
        const Destination to = std::move(*pending_);
        pending_.reset();
        lock.unlock();
        if (GiveUp()) {
            return;
        }
        std::vector<std::string> damaged;
        const RecordsStatus status = CopyCaught(to, damaged);
        unreachable = status.code == RecordsCode::ServerUnreachable;
        if (notes_) {
            for (const std::string& record : damaged) {
                if (toldDamaged_.insert(record).second) {
                    notes_(DamagedRecordNote(to.path, record));
                }
            }
            if (!status.ok()) {
                notes_(NotCopiedNote(to.path, status));
            }
        }
        lock.lock();
    }
}

}  // namespace stb::records
