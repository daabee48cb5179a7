// The download bar's figure, and the progress events each callback reports.
#include <gtest/gtest.h>

#include "job/job_progress.h"
#include "tests/job/recording_job_view.h"

namespace stb::test {
namespace {

// Checks the bar's arithmetic from a table, then the callbacks that turn a percent into a progress
// event. The chunk callback scales its percent to the whole plan through the job's state, while
// the stage callback reports the percent it is given.
struct PositionCase {
    const char* name;
    std::uint64_t done;
    std::uint64_t span;
    int percent;
    std::uint64_t total;
    int position;
};

// First row: half of 65536 is 32768, and 131072 + 32768 = 163840 of 524288 is 31.25 %, shown as
// 31. Second row: 99 % of 65536 is about 64880 of 262144, or 24.7 %, where rounding would give 25.
const PositionCase POSITIONS[] = {
    {"HalfOfTheThirdQuarterChunk", 131072, 65536, 50, 524288, 31},
    {"EachDivisionTruncates", 0, 65536, 99, 262144, 24},
    {"OneChunkAtTheStart", 0, 65536, 0, 65536, 0},
    {"OneChunkHalfway", 0, 65536, 50, 65536, 50},
    {"OneChunkAtTheEnd", 0, 65536, 100, 65536, 100},
    {"TheLastChunkReachesTheEnd", 262144 - 65536, 65536, 100, 262144, 100},
    {"ANothingToDownloadTotalShowsTheEnd", 0, 0, 0, 0, 100},
    {"NeverBeyondTheEnd", 65536, 65536, 100, 65536, 100},
};

TEST(DownloadPositionTest, FollowsTheWholePlanWithTruncatingDivisions) {
    for (const PositionCase& c : POSITIONS) {
        EXPECT_EQ(DownloadPosition(c.done, c.span, c.percent, c.total), c.position) << c.name;
    }
}

class ProgressEffectsTest : public ::testing::Test {
  protected:
    JobState state_;
    RecordingJobView view_;
    JobControl control_;
    ReceiverSession session_;
    // Must stay the last member, since it is built from the four above.
    JobContext job_{state_, view_, control_, session_};
};

TEST_F(ProgressEffectsTest, EachCallbackReportsItsStagesFigure) {
    state_.doneBytes = 131072;
    state_.currentSpan = 65536;
    state_.plan.downloadTotal = 524288;
    ChunkProgressFor(job_)(50);
    StageProgressFor(job_, JobStage::Download)(37);
    StageProgressFor(job_, JobStage::Burn)(99);
    EXPECT_EQ(view_.effects,
              (std::vector<std::string>{"progress download 31", "progress download 37",
                                        "progress burn 99"}));
}

}  // namespace
}  // namespace stb::test
