// The copy of a listener's records to the server, on a thread of its own beside the jobs: a job
// ends once its record is in the file, whether the server answers at once, slowly or never.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "records/records_status.h"

namespace stb::records {

using RecordNotes = std::function<void(const std::string& note)>;
// True once the program is being ended by a signal.
using EndingCheck = std::function<bool()>;

// How long the program's end waits for a copy that still runs, in ms; after that the copy is
// given up and its records wait for the next job or push.
inline constexpr int COPY_END_WAIT_MS = 3000;

class RecordCopier {
  public:
    // notes hears, on the copier's thread, each copy that failed and each damaged record once.
    explicit RecordCopier(RecordNotes notes);
    // Waits for the copy that runs and for one asked for meanwhile, so that a program that ends
    // right after its last job still copies it: at most COPY_END_WAIT_MS, and not at all once
    // the ending check says a signal ends the program. A server that could not be reached is
    // not tried once more on the way out.
    ~RecordCopier();
    RecordCopier(const RecordCopier&) = delete;
    RecordCopier& operator=(const RecordCopier&) = delete;

    // Set before the first copy.
    void SetEnding(EndingCheck ending) { ending_ = std::move(ending); }

    // Asks for every record of the records file at path not yet on the server at url to be
    // copied, and returns at once. One copy runs at a time; one asked for while a copy runs is
    // done once after it, with every record that arrived meanwhile.
    void Copy(const std::string& path, const std::string& url);

  private:
    struct Destination {
        std::string path;
        std::string url;
    };
    void Run();
    RecordsStatus CopyCaught(const Destination& to, std::vector<std::string>& damaged);
    // Whether the copy is to be given up: the program ends and its wait is over.
    bool GiveUp();

    const RecordNotes notes_;
    EndingCheck ending_;
    std::mutex mutex_;
    std::condition_variable asked_;
    std::optional<Destination> pending_;              // under mutex_
    bool stopping_ = false;                           // under mutex_
    std::chrono::steady_clock::time_point giveUpAt_;  // under mutex_, once stopping_
    std::set<std::string> toldDamaged_;               // the copier's thread only
    std::thread worker_;                              // started with the first copy
};

}  // namespace stb::records
