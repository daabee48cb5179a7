// The dump stage against a scripted echo-generation receiver that announces a damaged length:
// only the length of the flash its report names (or, when the report names none or cannot be
// read, the length of some flash) is a whole dump; any other is refused with a message before
// a block is read, and nothing is written. A report that cannot be read does not stop the dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "job/dump_file_choice.h"
#include "job/dump_stage.h"
#include "link/serial_port.h"
#include "protocol/handshake.h"
#include "tests/image/image_test_support.h"
#include "tests/job/recording_job_view.h"
#include "tests/protocol/echo_reply_builder.h"
#include "tests/support/named_cases.h"
#include "tests/support/pty_peer.h"

namespace stb::test {
namespace {

using test::PrintTo;  // the cases print as their names

constexpr std::uint32_t BLOCK = 1024;
constexpr std::uint8_t FLASH_ID_512K = 1;
constexpr std::uint8_t FLASH_ID_1M = 3;
constexpr std::uint8_t FLASH_ID_UNKNOWN = 20;

// The "version -r" reply: a report of the flash id, an intact-data flag and no chunk records.
Bytes ReportOfFlash(std::uint8_t flashId) {
    return Cat({0x00, 0x02}, WithCrc({flashId, 0x00}));
}

struct AnnouncedLength {
    const char* name;
    std::uint8_t flashId;  // in the receiver's report
    std::uint32_t announced;
    std::uint32_t served;       // bytes the receiver sends before the system decides
    const char* message;        // "" for a dump that is accepted
    bool answersReport = true;  // false: the report query has no answer
};

class DumpStageLength : public ::testing::TestWithParam<AnnouncedLength> {};

TEST_P(DumpStageLength, IsAcceptedOnlyAsTheWholeFlash) {
    const AnnouncedLength& c = GetParam();
    PtyPair pty;
    ReceiverSession session;
    ASSERT_TRUE(
        session.port().OpenDevice(pty.slavePath(), JOB_BAUD_RATE, JOB_PARITY, JOB_STOP_BITS));
    session.SetProtocol(ProtocolGeneration::Echo);
    ScriptedPeer peer(pty.master());
    peer.Do(EchoCommand("version -r\r"));
    if (c.answersReport) {
        peer.Send(ReportOfFlash(c.flashId));
    }
    peer.Do(EchoCommand("dump 0 0\r")).Send(Be32(c.announced));
    for (std::uint32_t at = 0; at < c.served; at += BLOCK) {
        const std::uint32_t length = std::min(BLOCK, c.served - at);
        peer.Expect(Bytes{'H'})
            .Send(BlankBlock(at / BLOCK, length))
            .Expect(DumpAnswer('O', at / BLOCK));
    }
    peer.Start();

    TempDir dir;
    JobState state;
    state.choices.image.filePath = dir.File("flash.bin");
    RecordingPrompt prompt;
    ASSERT_TRUE(PrepareDumpOutput(state.choices, prompt));
    RecordingJobView view;
    JobControl control;
    control.BeginJob(session);
    const Outcome outcome = DumpStage({state, view, control, session});
    EXPECT_TRUE(peer.Finish()) << peer.failure();
    session.port().Close();
    // A report that cannot be read is said first, and the dump goes on.
    const bool noted = !view.effects.empty() &&
                       view.effects[0] ==
                           "note The receiver's report could not be read; the dump goes on "
                           "without it.";
    EXPECT_EQ(noted, !c.answersReport);
    if (std::string(c.message).empty()) {
        EXPECT_TRUE(outcome.succeeded);
        EXPECT_TRUE(view.messages.empty());
        EXPECT_EQ(view.reports.size(), c.answersReport ? 1u : 0u);
        std::ifstream in(dir.File("flash.bin"), std::ios::binary);
        const Bytes dumped{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_TRUE(dumped == Bytes(c.announced, 0xFF));
        return;
    }
    EXPECT_EQ(outcome.code, RC_DUMP_LENGTH_ERROR);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, c.message);
    EXPECT_EQ(view.messages[0].caption, "Error");
    EXPECT_FALSE(std::filesystem::exists(dir.File("flash.bin")));
}

INSTANTIATE_TEST_SUITE_P(
    DamagedAnnouncements, DumpStageLength,
    ::testing::Values(
        AnnouncedLength{"the_reported_flash_whole", FLASH_ID_512K, 0x80000, 0x80000, ""},
        // 0x00100000 with one bit lost: a flash size, but not this receiver's.
        AnnouncedLength{"half_of_the_reported_flash", FLASH_ID_1M, 0x80000, 0,
                        "The receiver announced a dump of 524288 bytes, but its flash holds "
                        "1048576 bytes. Nothing was written."},
        AnnouncedLength{"beyond_the_reported_flash", FLASH_ID_512K, 0x880000, 0,
                        "The receiver announced a dump of 8912896 bytes, but its flash holds "
                        "524288 bytes. Nothing was written."},
        AnnouncedLength{"no_flash_size_with_an_unknown_flash", FLASH_ID_UNKNOWN, 3000, 0,
                        "The receiver announced a dump of 3000 bytes, which is not the size of "
                        "any flash. Nothing was written."},
        AnnouncedLength{"zero", FLASH_ID_UNKNOWN, 0, 0,
                        "The receiver announced a dump of 0 bytes, which is not the size of any "
                        "flash. Nothing was written."},
        AnnouncedLength{"negative", FLASH_ID_UNKNOWN, 0xFFFFFFFF, 0,
                        "The receiver announced a dump of 4294967295 bytes, which is not the "
                        "size of any flash. Nothing was written."},
        AnnouncedLength{"a_flash_size_without_the_report", 0, 0x80000, 0x80000, "", false},
        AnnouncedLength{"no_flash_size_without_the_report", 0, 3000, 0,
                        "The receiver announced a dump of 3000 bytes, which is not the size of "
                        "any flash. Nothing was written.",
                        false}),
    test::CaseName());

}  // namespace
}  // namespace stb::test
