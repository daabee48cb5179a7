// The command facade: every operation goes to the command set of the session's generation (the
// echo set while no handshake has answered), with its arguments unchanged; and CloseLink reboots
// and closes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/big_endian.h"
#include "protocol/handshake.h"
#include "protocol/stb_commands.h"
#include "tests/protocol/frame_builder.h"
#include "tests/support/generations.h"

namespace stb {
namespace {

using test::Bytes;
using test::ToBytes;

// Reads one command frame of the host and refuses it with a receiver code, so that every
// packet operation ends after its first exchange.
test::ScriptedPeer::Step RefuseCommandFrame(std::string& text) {
    // The step keeps a reference to the caller's string, so that string must stay alive and in
    // place until the script has finished. The tests read it only after FinishPeer.
    return [&text](test::PeerIo& io, std::string& failure) {
        Bytes header;
        // Nineteen bytes hold everything before the data: the tag (4), type (1), blank (1),
        // sequence (4), retry (1), length (4) and the header's CRC (4).
        if (!io.Read(header, 19, 3000)) {
            failure = "no command frame";
            return false;
        }
        // The sequence starts at offset 6, after the tag, type and blank bytes. The length starts
        // at 11, because the retry byte sits between them at 10.
        const std::uint32_t sequence = LoadBe32(&header[6]);
        const std::uint32_t length = LoadBe32(&header[11]);
        Bytes data;
        // The data's own CRC follows it, so four bytes more than the announced length are read and
        // then left out of the text. Leaving them unread would put them in front of the next
        // command's header.
        if (!io.Read(data, length + 4, 3000)) {
            failure = "command frame cut short";
            return false;
        }
        text.assign(data.begin(), data.end() - 4);
        // The refusal repeats the sequence just read, because the host counts a status with a
        // foreign sequence as a miss and not as an answer.
        io.Write(test::StatusFrame(sequence, 1, STB_CHUNK_NOT_FOUND));
        return true;
    };
}

struct Operation {
    const char* name;
    std::function<ResultCode(ReceiverSession&)> run;
    std::string packetCommand;  // the command text the packet set sends
};

std::vector<Operation> Operations() {
    // These are static because the returned lambdas run after this function has returned and still
    // write to them. Every call of Operations shares the same objects, so the operations must run
    // one after another.
    static std::uint8_t buffer[4096];
    static StbInfo info;
    static std::uint32_t version;
    static std::int32_t length;
    const ProgressCallback progress = [](int) {};
    const CancelCheck never = [] { return 0; };
    // The order matters: the echo case expects the first letters of these commands in just this
    // sequence.
    return {
        {"query_info", [](ReceiverSession& s) { return StbQueryInfo(s, version, info); },
         "version\r"},
        {"set_address", [](ReceiverSession& s) { return StbSetAddress(s, 4096); },
         "address 4096\r"},
        {"move", [](ReceiverSession& s) { return StbMove(s, 7, 8); }, "move 7 8\r"},
        {"download",
         [=](ReceiverSession& s) { return StbDownload(s, buffer, 10, progress, never); },
         "transfer 10\r"},
        {"burn", [=](ReceiverSession& s) { return StbBurn(s, 10, progress); }, "burn\r"},
        {"dump",
         [=](ReceiverSession& s) {
             return StbDump(s, buffer, sizeof buffer, length, progress, never, 3, 4);
         },
         "dump 3 4\r"},
        {"reboot", [](ReceiverSession& s) { return StbReboot(s); }, "reboot\r"},
    };
}

class FacadeTest : public test::PtyLinkTest,
                   public ::testing::WithParamInterface<ProtocolGeneration> {};

bool IsPacketGeneration(ProtocolGeneration generation) {
    return generation == ProtocolGeneration::Packet;
}

TEST_P(FacadeTest, EveryOperationGoesToTheCommandSetOfTheGeneration) {
    session_.SetProtocol(GetParam());
    // The vector gets its full size before the steps are queued. They hold references to its
    // elements, so a later growth could leave them dangling.
    std::vector<std::string> texts(Operations().size());
    if (IsPacketGeneration(GetParam())) {
        for (std::string& text : texts) {
            peer_.Do(RefuseCommandFrame(text));
        }
    }
    peer_.Start();
    std::vector<ResultCode> results;
    for (const Operation& op : Operations()) {
        results.push_back(op.run(session_));
    }
    FinishPeer();
    const std::vector<Operation> ops = Operations();
    for (std::size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(ops[i].name);
        if (IsPacketGeneration(GetParam())) {
            EXPECT_EQ(results[i], STB_CHUNK_NOT_FOUND);
            EXPECT_EQ(texts[i], ops[i].packetCommand);
        } else {
            // The echo set sends the first character of its command and waits for its echo.
            EXPECT_EQ(results[i], RC_SEND_COMMAND_ERROR);
        }
    }
    // With no steps scripted the far end never echoes, so each operation stops after one
    // character: version, address, move, transfer, burn, dump and reboot give "vamtbdr". There is
    // no "c" after the "v", so a failed version query also keeps the chunk command back here.
    if (!IsPacketGeneration(GetParam())) {
        EXPECT_EQ(peer_.Received(), ToBytes("vamtbdr"));
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, FacadeTest,
                         ::testing::Values(ProtocolGeneration::None, ProtocolGeneration::Echo,
                                           ProtocolGeneration::Packet),
                         test::GenerationName);

class FacadeLinkTest : public test::PtyLinkTest {};

TEST_F(FacadeLinkTest, QueryInfoSendsNoChunkCommandAfterAFailedVersionQuery) {
    session_.SetProtocol(ProtocolGeneration::Packet);
    std::string text;
    peer_.Do(RefuseCommandFrame(text)).Start();
    std::uint32_t version = 0;
    StbInfo info{};
    EXPECT_EQ(StbQueryInfo(session_, version, info), STB_CHUNK_NOT_FOUND);
    FinishPeer(5000);
    // The comparison covers everything the far end received, so a chunk command sent after the
    // refusal would show up as extra bytes.
    EXPECT_EQ(peer_.Received(), test::CommandFrame(1, 0, "version\r"));
}

TEST_F(FacadeLinkTest, QueryInfoAsksForTheChunksAfterTheVersion) {
    session_.SetProtocol(ProtocolGeneration::Packet);
    // Each command opens the next sequence number, hence 1 for the version and 2 for the chunks.
    // The second reply carries a four-byte block number and two report bytes, six in all, which is
    // the shortest reply the chunk query takes.
    peer_.Expect(test::CommandFrame(1, 0, "version\r"))
        .Send(test::DataFrame(1, 0, test::Be32(0x300)))
        .Expect(test::CommandFrame(2, 0, "chunk\r"))
        .Send(test::DataFrame(2, 0, {17, 0}))
        .Start();
    std::uint32_t version = 0;
    StbInfo info{};
    EXPECT_EQ(StbQueryInfo(session_, version, info), RC_SUCCESS);
    EXPECT_EQ(version, 0x300u);
    EXPECT_EQ(info.flashSize, 0x400000u);
    FinishPeer();
}

TEST_F(FacadeLinkTest, CloseLinkRebootsTheReceiverAndClosesThePort) {
    session_.SetProtocol(ProtocolGeneration::Echo);
    // Seven is the length of "reboot\r" with its carriage return. The echo set waits for each
    // character to come back, so a smaller count would stall the command.
    peer_.Echo(7).Start();
    CloseLink(session_);
    FinishPeer();
    EXPECT_EQ(peer_.Received(), ToBytes("reboot\r"));
    EXPECT_FALSE(session_.port().IsOpen());
}

TEST_F(FacadeLinkTest, CloseLinkAfterThePortClosedSendsNothingAndLeavesItClosed) {
    session_.SetProtocol(ProtocolGeneration::Packet);
    session_.port().Close();
    // The second call checks that closing an already closed link can be repeated without sending
    // anything.
    CloseLink(session_);
    CloseLink(session_);
    EXPECT_FALSE(session_.port().IsOpen());
    EXPECT_TRUE(peer_.Received().empty());
}

}  // namespace
}  // namespace stb
