// The dump stage against a scripted echo-generation receiver that announces an empty flash: the
// command set may take that for a finished dump, the job does not.
#include <gtest/gtest.h>

#include <filesystem>

#include "job/dump_next.h"
#include "job/dump_stage.h"
#include "link/serial_port.h"
#include "protocol/handshake.h"
#include "tests/image/image_test_support.h"
#include "tests/job/recording_job_view.h"
#include "tests/support/pty_peer.h"

namespace stb::test {
namespace {

TEST(DumpStageTest, AnAnnouncedLengthOfZeroIsAFailedDumpThatWritesNothing) {
    PtyPair pty;
    ReceiverSession session;
    ASSERT_TRUE(
        session.port().OpenDevice(pty.slavePath(), JOB_BAUD_RATE, JOB_PARITY, JOB_STOP_BITS));
    session.SetProtocol(PROTOCOL_ECHO);
    ScriptedPeer peer(pty.master());
    peer.Do(EchoCommand("dump 0 0\r")).Send(Bytes{0, 0, 0, 0}).Start();

    TempDir dir;
    JobState state;
    state.setup.image.filePath = dir.File("flash.bin");
    RecordingPrompt prompt;
    ASSERT_TRUE(PrepareDumpOutput(state.setup, prompt));
    RecordingJobView view;
    JobControl control;
    control.BeginJob(session);
    EXPECT_EQ(DumpStage({state, view, control, session}).code, RC_DUMP_LENGTH_ERROR);
    EXPECT_TRUE(peer.Finish()) << peer.failure();
    session.port().Close();
    EXPECT_TRUE(view.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("flash.bin")));
}

}  // namespace
}  // namespace stb::test
