// The program stbsim as a subprocess: device path on its first line, its link, a handshake
// through the link, a clean end on SIGTERM that removes the link, SIGUSR1 switching the next
// box of a bench on, and its place in `stbflash ports` whatever its link is called.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/sim/sim_fixture.h"
#include "tests/support/private_registry.h"
#include "tests/support/program_run.h"

namespace stb::test {
namespace {

TEST(StbsimProgramTest, PrintsItsDeviceServesThroughItsLinkAndEndsCleanlyOnSigterm) {
    const std::string link = ::testing::TempDir() + "/stbsim_link_" + std::to_string(::getpid());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(STBSIM_PROGRAM, STBSIM_PROGRAM, "--protocol", "echo", "--link", link.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves out the exit handlers and buffered output that
        // the child copied from the test process.
        _exit(127);
    }
    // With the parent's copy of the write end closed, fgets sees the end of the pipe if the
    // program dies before printing, instead of waiting forever.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[512] = {};
    ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
    std::string device(line);
    // Cuts the newline at the end. If the line were nothing but newlines, npos + 1 is 0 and the
    // whole text goes.
    device.erase(device.find_last_not_of('\n') + 1);
    // Read as soon as the first line has arrived, so the link must be in place before the program
    // prints its device.
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), device);
    {
        HostLine host(link);
        ASSERT_TRUE(host.isOpen());
        EXPECT_EQ(host.Handshake(), ToBytes(BANNER));
    }
    kill(child, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Polled with WNOHANG, because a plain waitpid would hang the whole test run on a program that
    // ignores SIGTERM.
    while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // symlink_status looks at the link itself. A plain exists would follow it, and a link left
    // behind to a device that is gone would count as absent.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    fclose(stream);
}

TEST(StbsimProgramTest, SigusrOneSwitchesTheNextBoxOnAfterARebootedBoxWentSilent) {
    const std::string base = ::testing::TempDir() + "/stbsim_bench_" + std::to_string(::getpid());
    const std::string link = base + ".link";
    BackgroundProgram sim(STBSIM_PROGRAM, {"--protocol", "echo", "--link", link, "--next-box", "0"},
                          base + ".out");
    // The link must exist before HostLine opens it, so the test waits for the line that announces
    // it.
    ASSERT_TRUE(sim.WaitFor("link " + link, 5000)) << sim.Output();
    HostLine host(link);
    ASSERT_TRUE(host.isOpen());
    ASSERT_EQ(host.Handshake(), ToBytes(BANNER));
    ASSERT_TRUE(host.SendEchoed("reboot\r"));
    // The silence has to be seen first; otherwise the banner below could come from a box that
    // started again without the signal.
    EXPECT_TRUE(host.Handshake().empty());
    sim.Signal(SIGUSR1);
    // The host line stays open across the switch, so the next box must answer on the same device.
    EXPECT_EQ(host.HandshakeWithin(5000), ToBytes(BANNER));
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(3000), 0);
}

TEST(StbsimProgramTest, ARunningSimulatorAppearsInThePortListByItsLinkWhereverThatLinkIs) {
    const std::filesystem::path root =
        std::filesystem::path(::testing::TempDir()) / ("stbsim_ports_" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "runtime");
    // Set before any program starts, so the simulator and both listings inherit the same private
    // folder. It lasts to the end of the test because the second listing needs it as well.
    const ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", (root / "runtime").string());
    const std::string link = (root / "receiver").string();
    // Runs the program anew at each call, so the listings during and after the simulator's life
    // can be compared.
    auto ports = [&] {
        return RunProgram(STBFLASH_PROGRAM, "ports", (root / "ports.out").string(),
                          (root / "ports.err").string())
            .out;
    };
    {
        BackgroundProgram sim(STBSIM_PROGRAM, {"--link", link}, (root / "sim.out").string());
        ASSERT_TRUE(sim.WaitFor("link " + link, 5000)) << sim.Output();
        const std::string device = sim.Output().substr(0, sim.Output().find('\n'));
        const std::string listed = ports();
        std::istringstream lines(listed);
        std::string header;
        std::getline(lines, header);
        std::string row;
        for (std::string line; std::getline(lines, line);) {
            // Keeps the row that names the link. If none does, row stays empty and the assertion
            // below prints the whole listing.
            row = line.find(link) != std::string::npos ? line : row;
        }
        ASSERT_FALSE(row.empty()) << listed;
        // Every column of the row starts where its heading does.
        for (const char* column : {"device", "stable name", "usb", "description"}) {
            // The heading's offset is used as an index into the row. Since at - 1 is read too,
            // even the first heading must be indented by at least one blank.
            const std::size_t at = header.find(column);
            ASSERT_NE(at, std::string::npos) << header;
            EXPECT_NE(row[at], ' ') << column << "\n" << listed;
            EXPECT_EQ(row[at - 1], ' ') << column << "\n" << listed;
        }
        // The description is the last column, so the comparison runs to the end of the row and
        // trailing text would fail it.
        EXPECT_EQ(row.substr(header.find("description")), "simulated packet receiver on " + device);
        sim.Signal(SIGTERM);
        EXPECT_EQ(sim.Wait(3000), 0);
    }
    // The simulator has ended, and its entry must have gone with it.
    EXPECT_EQ(ports().find(link), std::string::npos);
    std::filesystem::remove_all(root);
}

// `stbflash ports` lists a simulator alike from every folder, and the listed path opens.
TEST(StbsimProgramTest, ASimulatorStartedWithARelativeLinkIsListedByItsWholePath) {
    const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) /
                                       ("stbsim_relative_" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "bench");
    // The shell changes folder first, so the relative link lands in bench. exec then puts the
    // simulator in the shell's place, so Signal and Wait reach it and not a shell around it.
    BackgroundProgram sim("/bin/sh",
                          {"-c", "cd '" + (root / "bench").string() + "' && exec " +
                                     STBSIM_PROGRAM + " --link receiver"},
                          (root / "sim.out").string());
    // The simulator's own output repeats the link as it was given; only the listing has to show
    // the whole path.
    ASSERT_TRUE(sim.WaitFor("link receiver", 5000)) << sim.Output();
    const std::string whole = (root / "bench" / "receiver").string();
    for (const std::string& folder : {std::string("/"), (root / "bench").string()}) {
        const std::string listed =
            RunProgram("cd '" + folder + "' && " + STBFLASH_PROGRAM, "ports",
                       (root / "ports.out").string(), (root / "ports.err").string())
                .out;
        // The blanks on both sides make the path a complete column, so a longer path that merely
        // contains it does not match.
        EXPECT_NE(listed.find("  " + whole + "  "), std::string::npos) << folder << "\n" << listed;
    }
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(3000), 0);
    std::filesystem::remove_all(root);
}

TEST(StbsimProgramTest, ALinkLeavesTheModeOfItsFolderAndNeverReplacesAnythingButALink) {
    namespace fs = std::filesystem;
    const fs::path shared =
        fs::path(::testing::TempDir()) / ("stbsim_shared_" + std::to_string(getpid()));
    fs::create_directories(shared);
    const auto mode = fs::perms::all | fs::perms::sticky_bit;  // as /tmp is
    // Set explicitly, because the umask may have taken bits from the new folder and the comparison
    // at the end needs the exact mode.
    fs::permissions(shared, mode);
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the simulator starts.
    std::ofstream(shared / "notes.txt") << "keep me";
    const ProgramRun refused =
        RunProgram(STBSIM_PROGRAM, "--link " + (shared / "notes.txt").string(),
                   (shared / "out").string(), (shared / "err").string());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("something else is there"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadText((shared / "notes.txt").string()), "keep me");
    {
        BackgroundProgram sim(STBSIM_PROGRAM, {"--link", (shared / "receiver").string()},
                              (shared / "sim.out").string());
        ASSERT_TRUE(sim.WaitFor("link ", 5000)) << sim.Output();
        EXPECT_TRUE(fs::is_symlink(shared / "receiver"));
        sim.Signal(SIGTERM);
        EXPECT_EQ(sim.Wait(3000), 0);
    }
    // Checked after a refused start and a successful one, so neither may have changed the folder.
    EXPECT_EQ(fs::status(shared).permissions(), mode);
    fs::remove_all(shared);
}

// The arguments are one string, as they are typed on a command line, so an option and its value
// stand together.
struct SimUsage {
    const char* name;
    const char* arguments;
    int exitCode;
};

TEST(StbsimProgramTest, UsageErrorsExitWithTwoAndHelpWithZero) {
    const std::string base = ::testing::TempDir() + "/stbsim_usage_" + std::to_string(getpid());
    const SimUsage cases[] = {
        {"unknown_option", "--bogus", 2},
        {"choice_not_offered", "--protocol modem", 2},
        {"flash_file_missing", "--flash /nonexistent/flash.bin", 2},
        {"size_not_offered", "--flash-mib 3", 2},
        {"value_not_a_number", "--pace fast", 2},
        {"value_missing", "--trace", 2},
        {"stray_word", "receiver", 2},
        {"faults_not_understood", "--faults nonsense=1", 2},
        {"help", "--help", 0},
    };
    // --no-link goes in front of each case's arguments. Behind them, it could be taken as the
    // value that the bare --trace is meant to lack.
    for (const SimUsage& c : cases) {
        // timeout ends a simulator that took its arguments and serves, with exit code 124.
        const ProgramRun run =
            RunProgram("timeout 10 " + std::string(STBSIM_PROGRAM),
                       "--no-link " + std::string(c.arguments), base + ".out", base + ".err");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    }
}

}  // namespace
}  // namespace stb::test
