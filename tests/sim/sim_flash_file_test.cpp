// The simulator's flash from and to files: --flash as the initial content, --save after a burn.
#include <fstream>

#include "tests/sim/sim_fixture.h"

namespace stb::test {
namespace {

// The process id in the name keeps test processes that run at the same time from overwriting each
// other's files.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + name + "_" + std::to_string(::getpid());
}

// The stream closes on return, so the whole content is in the file before a simulator opens it.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened yields empty bytes, so a missing save shows up as a failed
// comparison.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(SimTest, AFlashFileIsTheInitialFlashAndSaveHoldsItAfterABurn) {
    sim::FactoryFlashLayout layout;
    layout.loaderText = "Q5817 BL 2.00";
    Bytes initial = sim::BuildFactoryFlash(layout);
    initial[0x30000] = 0x42;  // a byte the factory generator would not write there
    const std::string flashFile = TempPath("initial.abs");
    const std::string saveFile = TempPath("saved.abs");
    WriteFile(flashFile, initial);

    auto options = Options(sim::Generation::Echo);
    options.flashFile = flashFile;
    options.saveFile = saveFile;
    StartSim(options);
    EXPECT_TRUE(before_ == initial);

    // The chunk is moved back to 65536, where it already lies, so the burn must leave the flash
    // equal to the initial one.
    ASSERT_TRUE(host_->SendEchoed("address 65536\r"));
    Bytes answer;
    ASSERT_TRUE(host_->Read(answer, 1, 1000));
    ASSERT_TRUE(host_->SendEchoed("move " + std::to_string(SN_CHUNK_ID) + " 65536\r"));
    ASSERT_TRUE(host_->Read(answer, 1, 1000));
    ASSERT_TRUE(host_->SendEchoed("burn\r"));
    // One byte acknowledges "burn", seven are the report "B0064\r\n" and one is the closing "F";
    // Read appends, so answer also holds the two earlier "O"s.
    ASSERT_TRUE(host_->Read(answer, 1 + 7 + 1, 2000));
    EXPECT_EQ(answer, ToBytes("OOOB0064\r\nF"));
    // The byte at 0x30000 lies outside the burnt 0x10000 to 0x1FFFF, so this also shows that the
    // save covers the whole flash.
    EXPECT_TRUE(ReadFile(saveFile) == initial);
    std::remove(flashFile.c_str());
    std::remove(saveFile.c_str());
}

TEST(SimOpenTest, AFlashFileThatIsNeitherTwoNorFourMibIsRefused) {
    const std::string path = TempPath("short.abs");
    // 0x100000 bytes are 1 MiB.
    WriteFile(path, Bytes(0x100000, 0xFF));
    sim::SimOptions options;
    options.flashFile = path;
    sim::StbSim sim(options);
    // Open reports failure as a non-empty text.
    EXPECT_NE(sim.Open(), "");
    std::remove(path.c_str());
}

}  // namespace
}  // namespace stb::test
