// The dump's output on real files: Next's check and its messages, and a commit that replaces
// the output whole or leaves it alone.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "job/dump_file_choice.h"
#include "tests/image/image_test_support.h"

namespace stb::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened reads as empty, so a missing output fails a comparison with
// non-empty bytes.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t EntriesIn(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

TEST(DumpOutputTest, NextWithoutAFileAsksForOne) {
    JobChoices page;
    RecordingPrompt prompt;
    EXPECT_FALSE(PrepareDumpOutput(page, prompt));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Please enter file!");
    EXPECT_EQ(prompt.messages[0].caption, "Warning");
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(prompt.messages[0].owner, MessageOwner::Page);
}

TEST(DumpOutputTest, NextWithAnUncreatableFileWarnsAndEmptiesThePath) {
    TempDir dir;
    // The first path lies in a folder that does not exist; the second is the temporary folder
    // itself, which cannot be opened as a file.
    const std::string unreachable[] = {dir.File("no/such/folder/flash.bin"), dir.File("")};
    for (const std::string& path : unreachable) {
        JobChoices page;
        page.image.filePath = path;
        RecordingPrompt prompt;
        EXPECT_FALSE(PrepareDumpOutput(page, prompt)) << path;
        EXPECT_EQ(prompt.OnlyMessage(), "Can not open file!") << path;
        // The checks above do not end the test when they fail, so at() is used: it throws on an
        // empty list where an index would be undefined.
        EXPECT_EQ(prompt.messages.at(0).caption, "Warning");
        // With the path emptied, another Next would ask for a file, as in the test before this
        // one.
        EXPECT_EQ(page.image.filePath, "");
    }
}

TEST(DumpOutputTest, NextLeavesAnExistingFileAsItWasAndCreatesNothing) {
    TempDir dir;
    const std::string path = dir.File("flash.bin");
    const Bytes earlier(100, 0x42);
    WriteBytes(earlier, path);
    JobChoices page;
    page.image.filePath = path;
    RecordingPrompt prompt;
    ASSERT_TRUE(PrepareDumpOutput(page, prompt));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_TRUE(ReadFile(path) == earlier);
    // Checking that the path can be written must leave no trace in the folder either.
    EXPECT_EQ(EntriesIn(dir.File("")), 1u);
}

TEST(DumpOutputTest, ACommitReplacesTheOutputWholeAndLeavesNothingElse) {
    TempDir dir;
    const std::string path = dir.File("flash.bin");
    // The earlier file is longer than the dump. Writing 3000 bytes over it without truncation
    // would leave 2000 old bytes at the end, and the comparison would fail.
    WriteBytes(Bytes(5000, 0x42), path);
    DumpOutput output;
    std::string why;
    // Commit takes no path, so Prepare has to come first and name the output.
    ASSERT_TRUE(output.Prepare(path, why)) << why;
    const Bytes dump = PatternData(3000, 7);
    ASSERT_TRUE(output.Commit(dump.data(), dump.size(), why)) << why;
    EXPECT_TRUE(ReadFile(path) == dump);
    EXPECT_EQ(EntriesIn(dir.File("")), 1u);
}

TEST(DumpOutputTest, ACommitThatCannotWriteLeavesTheEarlierFileAndNoTemporaryOne) {
    TempDir dir;
    const std::string path = dir.File("flash.bin");
    const Bytes earlier(100, 0x42);
    WriteBytes(earlier, path);
    DumpOutput output;
    std::string why;
    ASSERT_TRUE(output.Prepare(path, why)) << why;
    // A file size limit below the dump makes the write fail, as a full disk would.
    constexpr rlim_t LIMIT_BYTES = 1000;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error that Commit can report, so this must precede the lowered limit.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered. An ordinary process may raise it again up to the hard limit,
    // but could not restore a lowered hard limit.
    limited.rlim_cur = LIMIT_BYTES;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Bytes dump(3000, 0x99);
    const bool committed = output.Commit(dump.data(), dump.size(), why);
    // The limit and the signal handling belong to the whole process, so both are put back before
    // the results are checked, and later tests can write files of normal size.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_FALSE(committed);
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(ReadFile(path) == earlier);
    EXPECT_EQ(EntriesIn(dir.File("")), 1u);
}

TEST(DumpOutputTest, ADeviceIsNoOutput) {
    DumpOutput output;
    std::string why;
    // /dev/null can be opened for writing, so a successful open is not enough for Prepare to
    // accept a path.
    EXPECT_FALSE(output.Prepare("/dev/null", why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace stb::test
