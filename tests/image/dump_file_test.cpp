// Leaving the setup page in Dump Flash mode: the output file is created or emptied and left
// open, or the page stays with a warning.
#include <gtest/gtest.h>

#include <filesystem>

#include "image/dump_file.h"
#include "tests/image/image_test_support.h"

namespace stb {
namespace {

using test::RecordingPrompt;
using test::TempDir;

TEST(DumpFile, ExistingFileIsEmptiedAndWrittenFromTheStart) {
    TempDir dir;
    std::string path = dir.File("dump.abs");
    // Old contents of 5000 bytes make the emptying visible: an open that kept them would leave
    // 5000 bytes after the short write below, not 3.
    test::WriteBytes(std::vector<std::uint8_t>(5000, 0x11), path);
    DumpFile file;
    RecordingPrompt prompt;
    ASSERT_EQ(PrepareDumpFile(path, file, prompt), 1);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_TRUE(file.Write(bytes, sizeof bytes));
    // Closed before the size is read, since written bytes may wait in a buffer until then.
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(std::filesystem::file_size(path), 3u);
}

TEST(DumpFile, EmptyPathWarnsAndStays) {
    std::string path;
    DumpFile file;
    RecordingPrompt prompt;
    EXPECT_EQ(PrepareDumpFile(path, file, prompt), 0);
    EXPECT_EQ(prompt.OnlyMessage(), "Please enter file!");
    EXPECT_FALSE(file.IsOpen());
}

TEST(DumpFile, PathThatCannotBeCreatedWarnsAndIsEmptied) {
    TempDir dir;
    // These folders do not exist in the temporary directory, so the open fails; if PrepareDumpFile
    // created parent folders, this test would break.
    std::string path = dir.File("no/such/folder/dump.abs");
    DumpFile file;
    RecordingPrompt prompt;
    EXPECT_EQ(PrepareDumpFile(path, file, prompt), 0);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Can not open file!");
    EXPECT_EQ(prompt.messages[0].caption, "Warning");
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    // The path is passed by reference and cleared, so the refused name is not kept.
    EXPECT_EQ(path, "");
}

}  // namespace
}  // namespace stb
