// Adds job records to one records file, as the end of a job does, for the test of several
// Windows programs writing one file at once. Says "ready" and waits for the start file, so that
// the writers begin together.
// Usage: records_writer FILE START_FILE WRITER COUNT
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "records/record_store.h"
#include "tests/records/record_samples.h"

namespace {

constexpr auto START_WAIT = std::chrono::seconds(60);
constexpr auto START_POLL = std::chrono::milliseconds(10);

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: records_writer FILE START_FILE WRITER COUNT\n");
        return 2;
    }
    const int writer = std::stoi(argv[3]);
    const int count = std::stoi(argv[4]);
    std::printf("ready\n");
    std::fflush(stdout);
    const auto deadline = std::chrono::steady_clock::now() + START_WAIT;
    std::error_code error;
    while (!std::filesystem::exists(argv[2], error)) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "writer %d: no start\n", writer);
            return 1;
        }
        std::this_thread::sleep_for(START_POLL);
    }
    stb::records::RecordStore store;
    stb::records::RecordsStatus status = store.Open(argv[1]);
    for (int k = 0; k < count && status.ok(); ++k) {
        status = store.Add(stb::test::SampleRecord("dump", writer * count + k));
    }
    if (!status.ok()) {
        std::fprintf(stderr, "writer %d: %s\n", writer, status.reason.c_str());
        return 1;
    }
    return 0;
}
