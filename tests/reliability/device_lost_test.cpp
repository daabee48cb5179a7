// A serial device that goes away in the middle of a download, a dump or a burn (the far end of
// the pseudo-terminal closed, as a pulled USB adapter): the command ends at once with
// RC_DEVICE_LOST, not after its retry bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "link/packet_link.h"
#include "link/serial_port.h"
#include "protocol/device_lost.h"
#include "protocol/echo_commands.h"
#include "protocol/packet_commands.h"
#include "protocol/packet_exchange.h"
#include "tests/protocol/frame_builder.h"
#include "tests/reliability/host_frames.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::Be32;
using test::Bytes;
using test::Cat;
using test::PeerIo;
using test::StatusFrame;
using test::ToBytes;

constexpr std::uint32_t SEQ = 1;
// Well inside every retry bound (the shortest, 80 passes of 1.5 s) and longer than one wait.
constexpr std::uint32_t AT_ONCE_MS = 3000;
constexpr std::uint32_t PEER_WAIT_MS = 3000;

// A pseudo-terminal whose far end can vanish: the master is closed under the system's port.
class VanishingLine {
  public:
    VanishingLine() {
        termios raw{};
        cfmakeraw(&raw);
        char name[256] = {};
        if (openpty(&master_, &slave_, name, &raw, nullptr) == 0) {
            fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
            path_ = name;
        }
    }
    ~VanishingLine() {
        Vanish();
        if (slave_ >= 0) {
            close(slave_);
        }
    }
    void Vanish() {
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }
    int master() const { return master_; }
    const std::string& path() const { return path_; }

  private:
    int master_ = -1;
    int slave_ = -1;  // held so that the line is whole until the master goes
    std::string path_;
};

// Echoes the command character by character, as the older boot loader does.
bool EchoBack(PeerIo& io, const std::string& text) {
    for (char expected : text) {
        Bytes got;
        if (!io.Read(got, 1, PEER_WAIT_MS) || got[0] != static_cast<std::uint8_t>(expected)) {
            return false;
        }
        io.Write(got);
    }
    return true;
}

bool Frame(PeerIo& io) {
    Bytes frame;
    return test::ReadHostFrame(io, frame, PEER_WAIT_MS);
}

struct VanishCase {
    const char* name;
    // The far end's part up to the moment the device goes; false when the system strayed.
    std::function<bool(PeerIo&)> farEnd;
    std::function<ResultCode(ReceiverSession&)> command;
};

int NeverCancel() {
    return 0;
}

const Bytes& Image() {
    static const Bytes image = test::Pattern(4096);
    return image;
}

Bytes& DumpBuffer() {
    static Bytes buffer(8192);
    return buffer;
}

const VanishCase CASES[] = {
    {"packet_transfer_between_blocks",
     [](PeerIo& io) {
         const bool ok = Frame(io);
         io.Write(StatusFrame(SEQ, STATUS_OK, 0));
         const bool first = Frame(io);
         io.Write(StatusFrame(SEQ, STATUS_OK, 1));
         return ok && first && Frame(io);
     },
     [](ReceiverSession& session) {
         return PktTransfer(session, Image().data(), 4096, nullptr, NeverCancel);
     }},
    {"packet_dump_after_the_announcement",
     [](PeerIo& io) {
         const bool command = Frame(io);
         io.Write(StatusFrame(SEQ, STATUS_OK, 0));
         const bool announce = Frame(io);
         io.Write(test::DataFrame(SEQ, 0, Be32(4096)));
         return command && announce && Frame(io);
     },
     [](ReceiverSession& session) {
         std::int32_t length = 0;
         return PktDump(session, DumpBuffer().data(), 8192, length, nullptr, NeverCancel, 0, 0);
     }},
    {"echo_transfer_in_the_middle_of_a_block",
     [](PeerIo& io) {
         const bool command = EchoBack(io, "transferraw 4096\r");
         io.Write(ToBytes("O"));
         Bytes block;
         const bool first = io.Read(block, 1024 + 4, PEER_WAIT_MS);
         io.Write(ToBytes("O"));
         block.clear();
         return command && first && io.Read(block, 100, PEER_WAIT_MS);
     },
     [](ReceiverSession& session) {
         return EchoTransferRaw(session, Image().data(), 4096, nullptr, NeverCancel);
     }},
    {"echo_dump_in_the_middle_of_a_block",
     [](PeerIo& io) {
         const bool command = EchoBack(io, "dump 0 0\r");
         io.Write(Be32(4096));
         Bytes request;
         const bool asked = io.Read(request, 1, PEER_WAIT_MS);
         io.Write(Cat(Cat(Be32(0), Be32(1024)), test::Pattern(100)));
         return command && asked;
     },
     [](ReceiverSession& session) {
         std::int32_t length = 0;
         return EchoDump(session, DumpBuffer().data(), 8192, length, nullptr, NeverCancel, 0, 0);
     }},
    {"packet_command_waiting_for_its_status", [](PeerIo& io) { return Frame(io); },
     [](ReceiverSession& session) { return PktSetAddress(session, 0x10000); }},
    {"echo_command_in_the_middle_of_its_echo", [](PeerIo& io) { return EchoBack(io, "addr"); },
     [](ReceiverSession& session) { return EchoSetAddress(session, 0x10000); }},
    {"echo_burn_between_reports",
     [](PeerIo& io) {
         const bool command = EchoBack(io, "burn\r");
         io.Write(Cat(ToBytes("O"), ToBytes("B0001\r\n")));
         return command;
     },
     [](ReceiverSession& session) { return EchoBurn(session, 4096, nullptr); }},
};

class DeviceLostTest : public ::testing::TestWithParam<VanishCase> {
  protected:
    void SetUp() override {
        ASSERT_FALSE(line_.path().empty());
        ASSERT_TRUE(session_.port().OpenDevice(line_.path(), 115200, Parity::Even, 1));
    }
    VanishingLine line_;
    ReceiverSession session_;
};

TEST_P(DeviceLostTest, EndsTheCommandAtOnceWithTheLostDeviceCode) {
    bool farEndKeptToTheScript = false;
    std::thread farEnd([&] {
        PeerIo io(line_.master());
        farEndKeptToTheScript = GetParam().farEnd(io);
        line_.Vanish();
    });
    const auto start = std::chrono::steady_clock::now();
    const ResultCode rc = GetParam().command(session_);
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
    farEnd.join();
    EXPECT_TRUE(farEndKeptToTheScript);
    EXPECT_EQ(rc, RC_DEVICE_LOST);
    EXPECT_TRUE(session_.port().DeviceLost());
    EXPECT_LT(elapsedMs, AT_ONCE_MS);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceLostTest, ::testing::ValuesIn(CASES), test::CaseName());

}  // namespace
}  // namespace stb
