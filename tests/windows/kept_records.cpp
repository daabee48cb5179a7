/*
 * Reads a records file through RecordStore, turning a failed open or search into a test failure.
 */
#include "tests/windows/kept_records.h"

#include <gtest/gtest.h>

#include "records/record_store.h"

namespace stb::test {

std::vector<records::JobRecord> KeptRecords(const std::string& file) {
    records::RecordStore store;
    std::vector<records::JobRecord> found;
    const records::RecordsStatus opened = store.OpenForReading(file);
    // ASSERT_TRUE would need a void function; with EXPECT_TRUE a failed open still returns, giving
    // the caller an empty vector.
    EXPECT_TRUE(opened.ok()) << opened.reason;
    if (opened.ok()) {
        const records::RecordsStatus read = store.Find({}, found);
        EXPECT_TRUE(read.ok()) << read.reason;
    }
    return found;
}

}  // namespace stb::test
