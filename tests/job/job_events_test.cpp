// The fan-out of a job's events: every event reaches the face and then each listener in order;
// only the face answers the question, and the listeners hear its answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/job_events.h"
#include "tests/job/recording_job_view.h"

namespace stb::test {
namespace {

// Calls the fan-out directly, with no job or port behind it, and compares what separate recording
// views wrote down. The face is given at construction and the listeners are added before the first
// event, so one list of expected entries fits them all. The second test sets face and listener to
// opposite answers, which shows whose answer is returned and whose is passed on.
TEST(JobEventFanOutTest, EveryEventReachesTheFaceAndEachListenerInOrder) {
    RecordingJobView face;
    RecordingJobView first;
    RecordingJobView second;
    JobEventFanOut events(face);
    events.Add(first);
    events.Add(second);

    events.JobStarted({JobKind::Dump, "/dev/ttyS0", "flash.bin", ""});
    events.WaitingForReceiver(195);
    events.StageStarted(JobStage::Dump);
    events.StageSize(JobStage::Dump, 2097152);
    events.StageProgress(JobStage::Dump, 40);
    events.StageFailed(JobStage::Dump, Outcome::Failure(RC_READ_TIMEOUT));
    events.ShowMessage({MessageOwner::Sheet, "Can not write file!", "Error", MessageIcon::Stop});
    events.LineCounted({1200, 2097152, 3});
    events.JobEnded(JobKind::Dump, Outcome::Failure(RC_READ_TIMEOUT));

    // Nine events give six entries: the recorder keeps tries left, stage sizes and line counts in
    // lists of their own, which are compared separately below.
    const std::vector<std::string> expected = {
        "begin dump",     "start dump", "progress dump 40", "fail dump", "box Can not write file!",
        "end dump failed"};
    for (const RecordingJobView* heard : {&face, &first, &second}) {
        EXPECT_EQ(heard->effects, expected);
        EXPECT_EQ(heard->triesLeftSeen, std::vector<int>{195});
        EXPECT_EQ(heard->sizes, std::vector<std::string>{"dump 2097152"});
        ASSERT_EQ(heard->lineCounts.size(), 1u);
        EXPECT_EQ(heard->lineCounts[0].bytesSent, 1200u);
        EXPECT_EQ(heard->lineCounts[0].bytesReceived, 2097152u);
        EXPECT_EQ(heard->lineCounts[0].misses, 3u);
        ASSERT_EQ(heard->starts.size(), 1u);
        EXPECT_EQ(heard->starts[0].portDevice, "/dev/ttyS0");
        // StageFailed stores the first outcome and JobEnded the second, so index 1 is the one that
        // came with the job's end.
        ASSERT_EQ(heard->outcomes.size(), 2u);
        EXPECT_EQ(heard->outcomes[1].code, RC_READ_TIMEOUT);
    }
}

TEST(JobEventFanOutTest, OnlyTheFaceIsAskedAndTheListenersHearItsAnswer) {
    for (const bool yes : {true, false}) {
        RecordingJobView face;
        face.answer = yes;
        RecordingJobView listener;
        // Were the listener asked by mistake, its opposite answer would show in the result or in
        // its questions.
        listener.answer = !yes;
        JobListener quiet;  // hears, shows nothing and is never asked
        JobEventFanOut events(face);
        events.Add(listener);
        events.Add(quiet);
        EXPECT_EQ(events.AskYesNo("Go on?"), yes);
        EXPECT_EQ(face.questions, std::vector<std::string>{"Go on?"});
        EXPECT_TRUE(listener.questions.empty());
        // The whole list is this one entry, so the listener got QuestionAnswered once and no
        // "ask".
        EXPECT_EQ(listener.effects, std::vector<std::string>{std::string("answered Go on?") +
                                                             (yes ? " yes" : " no")});
    }
}

}  // namespace
}  // namespace stb::test
