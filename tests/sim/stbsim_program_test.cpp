// The program stbsim as a subprocess: device path on its first line, its link, a handshake
// through the link, a clean end on SIGTERM that removes the link, and SIGUSR1 switching the
// next box of a bench on.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "tests/sim/sim_fixture.h"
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
        _exit(127);
    }
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[512] = {};
    ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
    std::string device(line);
    device.erase(device.find_last_not_of('\n') + 1);
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), device);
    {
        HostLine host(link);
        ASSERT_TRUE(host.isOpen());
        EXPECT_EQ(host.Handshake(), ToBytes(BANNER));
    }
    kill(child, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    fclose(stream);
}

TEST(StbsimProgramTest, SigusrOneSwitchesTheNextBoxOnAfterARebootedBoxWentSilent) {
    const std::string base = ::testing::TempDir() + "/stbsim_bench_" + std::to_string(::getpid());
    const std::string link = base + ".link";
    BackgroundProgram sim(STBSIM_PROGRAM, {"--protocol", "echo", "--link", link, "--next-box", "0"},
                          base + ".out");
    ASSERT_TRUE(sim.WaitFor("link " + link, 5000)) << sim.Output();
    HostLine host(link);
    ASSERT_TRUE(host.isOpen());
    ASSERT_EQ(host.Handshake(), ToBytes(BANNER));
    ASSERT_TRUE(host.SendEchoed("reboot\r"));
    EXPECT_TRUE(host.Handshake().empty());
    sim.Signal(SIGUSR1);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(400));  // its signal watch looks 5 times a second
    EXPECT_EQ(host.Handshake(), ToBytes(BANNER));
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(3000), 0);
}

}  // namespace
}  // namespace stb::test
