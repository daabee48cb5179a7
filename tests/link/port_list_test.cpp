// The port list's view of running simulators and of adapters' stable names: registrations of
// live programs found by their link wherever it is, stale ones and dangling links passed over,
// and the by-id link that leads to a device.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "link/port_list.h"
#include "link/simulator_registry.h"
#include "tests/support/private_registry.h"
#include "tests/support/pty_peer.h"

namespace stb {
namespace {

namespace fs = std::filesystem;
using test::PtyPair;

// A private runtime folder, so that simulators of other tests do not show up here.
class PortListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps runs side by side out of each other's folders. Ids get reused, so a
        // folder left by an earlier run is removed before the new one is made.
        root_ = fs::temp_directory_path() / ("stbflash-ports-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "runtime");
        fs::create_directories(root_ / "elsewhere");
        // The simulator folder lies under this variable, so it has to be set before a test
        // registers or lists anything. "elsewhere" stays outside it, for links that a look through
        // the folder alone would not meet.
        runtimeDir_.emplace("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    }
    void TearDown() override {
        // The override ends before the folder it names is deleted.
        runtimeDir_.reset();
        fs::remove_all(root_);
    }

    fs::path root_;
    // Optional because the path is known in SetUp at the earliest, and because TearDown has to end
    // the override at a chosen moment.
    std::optional<test::ScopedEnvironment> runtimeDir_;
};

TEST_F(PortListTest, ARegisteredSimulatorIsListedByItsLinkWhereverThatLinkIsWhileItRuns) {
    PtyPair pty;
    const fs::path link = root_ / "elsewhere" / "receiver";
    fs::create_symlink(pty.slavePath(), link);
    {
        // The block bounds the registration's life. Its destructor runs at the closing brace,
        // while the link and the pseudo-terminal still exist, so the empty list afterwards is due
        // to the registration alone.
        const SimulatorRegistration registration(pty.slavePath(), link.string(), "packet");
        ASSERT_EQ(registration.error(), "");
        const auto ports = RunningSimulators();
        ASSERT_EQ(ports.size(), 1u);
        EXPECT_EQ(ports[0].device, link.string());
        EXPECT_TRUE(ports[0].simulated);
        EXPECT_EQ(ports[0].description, "simulated packet receiver on " + pty.slavePath());
        // Simulators come after the hardware ports, so the last entry is the right one however
        // many serial ports the machine has.
        EXPECT_EQ(ListPorts().back().device, link.string());
    }
    EXPECT_TRUE(RunningSimulators().empty());
}

// A trace names a port as the list knows it, however the port was named when opened: its link,
// another link to it, or the device itself; a device the list does not hold is not listed.
TEST_F(PortListTest, APortIsDescribedByItsEntryUnderAnyOfItsNames) {
    PtyPair pty;
    const fs::path link = root_ / "elsewhere" / "receiver";
    const fs::path other = root_ / "elsewhere" / "bench-3";
    fs::create_symlink(pty.slavePath(), link);
    // This link leads to the first link and not to the device, so two steps have to be followed
    // before the entry can be matched.
    fs::create_symlink(link, other);
    const SimulatorRegistration registration(pty.slavePath(), link.string(), "echo");
    ASSERT_EQ(registration.error(), "");
    for (const fs::path& name : {link, other, fs::path(pty.slavePath())}) {
        const PortInfo port = DescribePort(name.string());
        EXPECT_EQ(port.device, link.string()) << name;
        EXPECT_TRUE(port.simulated) << name;
        EXPECT_EQ(port.description, "simulated echo receiver on " + pty.slavePath()) << name;
    }
    PtyPair unlisted;
    // An unregistered pseudo-terminal and a path that does not exist give the same answer, an
    // entry with an empty device.
    EXPECT_EQ(DescribePort(unlisted.slavePath()).device, "");
    EXPECT_EQ(DescribePort((root_ / "no-such-port").string()).device, "");
}

TEST_F(PortListTest, ASimulatorWithItsLinkInTheFolderIsListedOnceAndOneWithoutALinkByItsDevice) {
    PtyPair linked;
    PtyPair bare;
    fs::create_directories(SimulatorLinkFolder());
    const std::string link = SimulatorLinkFolder() + "/stbsim-echo-1";
    fs::create_symlink(linked.slavePath(), link);
    // This simulator can be found twice, by the link in the folder and by its registration, yet
    // must give one entry. The second has an empty link, so its device stands in as the name and
    // the description drops the "on ..." part.
    const SimulatorRegistration first(linked.slavePath(), link, "echo");
    const SimulatorRegistration second(bare.slavePath(), "", "packet");
    std::vector<std::string> listed;
    for (const PortInfo& port : RunningSimulators()) {
        listed.push_back(port.device + " | " + port.description);
    }
    std::vector<std::string> expected{
        bare.slavePath() + " | simulated packet receiver",
        link + " | simulated echo receiver on " + linked.slavePath(),
    };
    // The listed entries are compared as they come, so the list itself has to be in sorted order.
    // The expected order is computed because the temporary folder's path and the terminal numbers
    // differ between machines.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

TEST_F(PortListTest, RegistrationsOfEndedProgramsAndDanglingLinksArePassedOver) {
    PtyPair pty;
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) {
        // _exit leaves the child without running the test program's exit handlers or flushing its
        // copied output buffers a second time.
        _exit(0);
    }
    // Until it is waited for, an ended child remains as a zombie whose id still counts as in use.
    // After this the id belongs to no running program, unless the system hands it out again.
    waitpid(ended, nullptr, 0);
    const fs::path folder = SimulatorLinkFolder();
    fs::create_directories(folder);
    auto write = [&](const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the list is read.
        std::ofstream(folder / name) << text;
    };
    write(std::to_string(ended) + ".stbsim",
          "pid=" + std::to_string(ended) + "\ndevice=" + pty.slavePath() + "\nlink=\n");
    // Here the process is alive, being the test itself, and the device is what does not exist.
    write("1.stbsim", "pid=" + std::to_string(getpid()) + "\ndevice=/dev/pts/999999\n");
    // The device is real but the id has a letter behind its digits. It must not be read as process
    // 12.
    write("2.stbsim", "pid=12x\ndevice=" + pty.slavePath() + "\n");
    // The fields are good but stand behind a line of 8192 characters, and the file is passed over
    // all the same.
    write("3.stbsim", std::string(8192, 'x') + "\npid=" + std::to_string(getpid()) +
                          "\ndevice=" + pty.slavePath() + "\n");
    // The process and the device are both real; the file is passed over for its name, which lacks
    // the .stbsim ending.
    write("notes.txt", "pid=" + std::to_string(getpid()) + "\ndevice=" + pty.slavePath() + "\n");
    fs::create_symlink("/dev/pts/999999", folder / "stbsim-gone");
    EXPECT_TRUE(RunningSimulators().empty());
}

// Beside other tests and simulators on the machine, a test program sees only its own.
TEST(TestProgramRegistry, IsAFolderOfTheProgramsOwnThatNoOtherSimulatorUses) {
    // A plain TEST without the fixture, so the variable read here is the one the whole test
    // program runs with and not a folder made by SetUp.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    struct stat st {};
    ASSERT_EQ(stat(runtime, &st), 0);
    // The mask drops the file type bits. What remains must be full access for the owner and none
    // for others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(SimulatorLinkFolder(), std::string(runtime) + "/stbsim");
    EXPECT_TRUE(RunningSimulators().empty());
}

TEST_F(PortListTest, TheStableNameOfADeviceIsTheLinkInTheFolderThatLeadsToIt) {
    PtyPair adapter;
    PtyPair other;
    const fs::path byId = root_ / "by-id";
    fs::create_directories(byId);
    const fs::path name = byId / "usb-Maker_Adapter_A1B2-if00-port0";
    fs::create_symlink(adapter.slavePath(), name);
    // A second link that leads to another device, so taking the first link in the folder would not
    // do.
    fs::create_symlink("/dev/null", byId / "usb-Other_Thing-if00");
    EXPECT_EQ(StableNameOf(adapter.slavePath(), byId.string()), name.string());
    // A stable name given as the device comes back unchanged, because it leads to the same device
    // as the link in the folder.
    EXPECT_EQ(StableNameOf(name.string(), byId.string()), name.string());
    EXPECT_EQ(StableNameOf(other.slavePath(), byId.string()), "");
    EXPECT_EQ(StableNameOf(adapter.slavePath(), (root_ / "absent").string()), "");
}

}  // namespace
}  // namespace stb
