/*
 * Plays the host against a receiver that speaks in numbered frames, and records what goes wrong as
 * gtest failures. A command opens a new sequence number on the host line, and the data or request
 * frames that follow travel under it, so the command has to come first. Downloads push blocks and
 * wait for each one's status; dumps pull blocks by number; a burn only listens until its end
 * frame.
 */
#include "tests/sim/packet_host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace stb::test {

// ASSERT leaves only this function, so Download and Burn go on even when no answer came.
void PacketHost::ExpectAccepted(const std::string& command) {
    std::uint8_t status = 0xFF;
    std::uint32_t value = 0;
    ASSERT_TRUE(line_.Execute(command, status, value)) << command;
    EXPECT_EQ(status, 0) << command << " value " << value;
}

void PacketHost::Download(const Bytes& data) {
    ExpectAccepted("transfer " + std::to_string(data.size()) + "\r");
    // Numbers start at 1 and lead the packet: 2500 bytes become blocks 1, 2 and 3 with packets of
    // 1028, 1028 and 456 bytes.
    for (std::uint32_t at = 0, block = 1; at < data.size(); at += PACKET_BLOCK, ++block) {
        Bytes packet = Be32(block);
        const auto end = std::min<std::size_t>(at + PACKET_BLOCK, data.size());
        packet.insert(packet.end(), data.begin() + at, data.begin() + static_cast<long>(end));
        line_.SendFrame(T_DATA, packet);
        HostFrame reply;
        ASSERT_TRUE(line_.ReceiveFrame(reply));
        ASSERT_EQ(reply.type, T_STATUS);
        ASSERT_EQ(reply.Status(), 0);
        ASSERT_EQ(reply.StatusValue(), block);
    }
}

std::vector<int> PacketHost::Burn(bool expectStatusEnd) {
    ExpectAccepted("burn\r");
    std::vector<int> reports;
    for (;;) {
        HostFrame reply;
        // The five seconds apply to each report, not to the whole burn.
        if (!line_.ReceiveFrame(reply, 5000)) {
            ADD_FAILURE() << "burn never ended";
            return reports;
        }
        EXPECT_EQ(reply.sequence, line_.sequence());
        if (reply.type == T_STATUS) {
            EXPECT_TRUE(expectStatusEnd);
            EXPECT_EQ(reply.Status(), 3);
            return reports;
        }
        EXPECT_EQ(reply.type, T_DATA);
        // The first four data bytes are the frame's number, so the kind is the fifth; at() throws
        // on a shorter frame.
        const char kind = static_cast<char>(reply.data.at(4));
        if (kind == 'F') {
            EXPECT_FALSE(expectStatusEnd);
            return reports;
        }
        EXPECT_EQ(kind, 'B');
        // The four digits after the kind are the figure: "B0064" adds 64.
        reports.push_back(std::stoi(std::string(reply.data.begin() + 5, reply.data.begin() + 9)));
    }
}

PacketHost::Dumped PacketHost::Dump(std::uint32_t start, std::uint32_t size) {
    Dumped dump;
    std::uint8_t status = 0xFF;
    std::uint32_t value = 0;
    const std::string command = "dump " + std::to_string(start) + " " + std::to_string(size) + "\r";
    if (!line_.Execute(command, status, value)) {
        ADD_FAILURE() << "no answer to " << command;
        return dump;
    }
    // A refusal must carry status 1; its value is kept and no block is requested.
    if (status != 0) {
        EXPECT_EQ(status, 1) << command;
        dump.refusal = value;
        return dump;
    }
    // Request 0 fetches the announcement, whose length follows its own number in bytes 4 to 7.
    line_.SendFrame(T_REQUEST, Be32(0));
    HostFrame announce;
    EXPECT_TRUE(line_.ReceiveFrame(announce));
    EXPECT_EQ(announce.type, T_DATA);
    EXPECT_EQ(announce.Number(), 0u);
    dump.announced = ReadBe32(announce.data.data() + 4);
    // The bytes gathered decide the end: 2048 announced means requests 1 and 2, and 0 means none.
    for (std::uint32_t k = 1; dump.bytes.size() < dump.announced; ++k) {
        line_.SendFrame(T_REQUEST, Be32(k));
        HostFrame block;
        if (!line_.ReceiveFrame(block) || block.type != T_DATA || block.Number() != k ||
            !block.dataCrcOk) {
            ADD_FAILURE() << "dump block " << k;
            return dump;
        }
        if (block.blank != 0) {
            ++dump.blankFrames;
            // The announced length counts the number too, so 1028 fills in 1024 bytes.
            dump.bytes.insert(dump.bytes.end(), block.length - 4, 0xFF);
        } else {
            dump.bytes.insert(dump.bytes.end(), block.data.begin() + 4, block.data.end());
        }
    }
    return dump;
}

Bytes PacketHost::Report() {
    line_.SendCommand("chunk\r");
    HostFrame reply;
    EXPECT_TRUE(line_.ReceiveFrame(reply));
    EXPECT_EQ(reply.type, T_DATA);
    // Drops the leading number; a frame too short to hold one gives an empty report.
    return reply.data.size() < 4 ? Bytes{} : Bytes(reply.data.begin() + 4, reply.data.end());
}

}  // namespace stb::test
