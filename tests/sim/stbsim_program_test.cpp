// The program stbsim as a subprocess: device path on its first line, its link, a handshake
// through the link, and a clean end on SIGTERM that removes the link.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "tests/sim/sim_fixture.h"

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

}  // namespace
}  // namespace stb::test
