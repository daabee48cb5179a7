// Files by UTF-8 name, on real files in a temporary folder: reading a regular file and refusing
// anything else, and replacing a file whole or not at all. The same cases run on Linux and, as a
// Windows program, under Wine.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/file_access.h"
#include "common/utf8_path.h"

namespace stb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A name with letters outside every ANSI code page at once: Windows' narrow calls cannot reach it.
const std::string UNICODE_NAME =
    "pr\xC3\xBC"
    "fung-\xCE\xB1\xCE\xB2-\xE6\x97\xA5.bin";

// Gives each test a new, empty folder of its own and removes it afterwards, so a test may compare
// the folder's whole contents with what it put there.
class FileAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        folder_ = std::filesystem::temp_directory_path() /
                  ("stbfiles-" + std::to_string(random()) + "-" + std::to_string(random()));
        // create_directory returns false for a folder that already exists, so a clash of names
        // stops the test instead of mixing in old files.
        ASSERT_TRUE(std::filesystem::create_directory(folder_));
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Joins as paths and returns UTF-8, the form in which the functions under test take their
    // names. The file need not exist.
    std::string File(const std::string& name) const {
        return Utf8FromPath(folder_ / PathFromUtf8(name));
    }

    void Put(const std::string& name, const std::string& text) const {
        // Binary mode keeps Windows from changing line ends. The stream is a temporary, so the
        // file is closed when the statement ends and the next call finds it complete.
        std::ofstream(folder_ / PathFromUtf8(name), std::ios::binary) << text;
    }

    // Failures come back as marker texts, so the caller's comparison fails and shows which step
    // went wrong.
    std::string ReadBack(const std::string& path) const {
        std::uint64_t length = 0;
        std::string why;
        std::FILE* file = OpenRegularFile(path, length, why);
        if (file == nullptr) {
            return "<cannot open>";
        }
        std::string text(static_cast<std::size_t>(length), '\0');
        const std::size_t got = std::fread(text.data(), 1, text.size(), file);
        std::fclose(file);
        return got == text.size() ? text : "<short read>";
    }

    // Every name in the folder, so that a left-over temporary file shows.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // The order of a directory's entries is unspecified, so tests compare the list itself only
        // where one name is expected, and otherwise its size.
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.push_back(Utf8FromPath(entry.path().filename()));
        }
        return names;
    }

    std::filesystem::path folder_;
};

TEST_F(FileAccessTest, AFileIsReadWithItsLengthFromAnyOffset) {
    Put("image.abs", "0123456789");
    std::uint64_t length = 0;
    // Filled beforehand so that a successful open has to replace it.
    std::string why = "stale";
    std::FILE* file = OpenRegularFile(File("image.abs"), length, why);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(why, "");
    EXPECT_EQ(length, 10u);
    char got[4] = {};
    ASSERT_TRUE(SeekFile(file, 7));
    // Four bytes are asked for at offset 7 of 10, so the read stops at the end with three.
    EXPECT_EQ(std::fread(got, 1, 4, file), 3u);
    EXPECT_EQ(std::string(got, 3), "789");
    std::fclose(file);
}

TEST_F(FileAccessTest, AFolderOrAMissingFileIsNoFileToRead) {
    std::filesystem::create_directory(folder_ / "folder");
    std::uint64_t length = 99;
    std::string why;
    EXPECT_EQ(OpenRegularFile(File("folder"), length, why), nullptr);
    EXPECT_EQ(why, "not a regular file: " + File("folder"));
    EXPECT_EQ(OpenRegularFile(File("missing.abs"), length, why), nullptr);
}

TEST_F(FileAccessTest, ANameOutsideTheCodePageIsWrittenAndReadBack) {
    std::string why;
    const Bytes data = {'d', 'u', 'm', 'p'};
    ASSERT_TRUE(ReplaceFileContents(File(UNICODE_NAME), data.data(), data.size(), why)) << why;
    EXPECT_EQ(ReadBack(File(UNICODE_NAME)), "dump");
    EXPECT_EQ(Names(), std::vector<std::string>{UNICODE_NAME});
}

TEST_F(FileAccessTest, AReplaceTakesThePlaceOfTheEarlierFileAndLeavesNothingElse) {
    // Longer than the new contents, so a tail left from the old file would show in the length that
    // ReadBack gets.
    Put("flash.bin", "an earlier, longer dump");
    std::string why;
    const Bytes data = {'n', 'e', 'w'};
    ASSERT_TRUE(ReplaceFileContents(File("flash.bin"), data.data(), data.size(), why)) << why;
    EXPECT_EQ(ReadBack(File("flash.bin")), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"flash.bin"});
}

TEST_F(FileAccessTest, AReplaceIntoAMissingFolderFailsAndSaysWhere) {
    std::string why;
    const Bytes data = {1, 2, 3};
    EXPECT_FALSE(ReplaceFileContents(File("none/flash.bin"), data.data(), data.size(), why));
    EXPECT_NE(why.find("flash.bin"), std::string::npos) << why;
    // Neither the missing folder nor a temporary file may have been created by the failed call.
    EXPECT_TRUE(Names().empty());
}

// Four targets are tried: a new name in an existing folder and an existing file pass; a folder and
// a name in a missing folder are refused.
TEST_F(FileAccessTest, OnlyARegularFileOrANewNameCanBeReplaced) {
    std::filesystem::create_directory(folder_ / "folder");
    Put("old.bin", "old");
    std::string why;
    EXPECT_TRUE(CheckReplaceable(File("new.bin"), why)) << why;
    EXPECT_TRUE(CheckReplaceable(File("old.bin"), why)) << why;
    EXPECT_FALSE(CheckReplaceable(File("folder"), why));
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    EXPECT_FALSE(CheckReplaceable(File("none/new.bin"), why));
    // The checks create nothing that stays.
    EXPECT_EQ(Names().size(), 2u);
    EXPECT_EQ(ReadBack(File("old.bin")), "old");
}

}  // namespace
}  // namespace stb
