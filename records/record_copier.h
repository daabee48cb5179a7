// The copy of a listener's records to the server, on a thread of its own beside the jobs: a job
// ends once its record is in the file, whether the server answers at once, slowly or never.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace stb::records {

using RecordNotes = std::function<void(const std::string& note)>;

class RecordCopier {
  public:
    // notes hears, on the copier's thread, each copy that failed.
    explicit RecordCopier(RecordNotes notes);
    // Waits for the copy that runs and for one asked for meanwhile, so that a program that ends
    // right after its last job still copies it: at most SERVER_CONNECT_TIMEOUT_S for a server
    // that does not answer, as a server that could not be reached is not tried once more on the
    // way out (its records wait for the next run).
    ~RecordCopier();
    RecordCopier(const RecordCopier&) = delete;
    RecordCopier& operator=(const RecordCopier&) = delete;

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

    const RecordNotes notes_;
    std::mutex mutex_;
    std::condition_variable asked_;
    std::optional<Destination> pending_;  // under mutex_
    bool stopping_ = false;               // under mutex_
    std::thread worker_;                  // started with the first copy
};

}  // namespace stb::records
