// A failed job's class from its facts: the cause its first message carries decides, never the
// message's words, unless the stage or the code speaks first.
#include <gtest/gtest.h>

#include <string>

#include "job/failure_class.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

struct CauseCase {
    const char* name;
    FailureCause cause;
    FailureClass failure;
    bool refusedBeforeSending;
};

using test::PrintTo;  // the cases print as their names

// A refusal of the image's checks against the receiver, before any data went out.
JobFacts RefusedWith(const std::string& text, FailureCause cause) {
    JobFacts facts;
    facts.failedStage = JobStage::CollectInfo;
    facts.message = Message(MessageOwner::Sheet, text, "Error", MessageIcon::Stop, {}, cause);
    return facts;
}

class ClassOfTheCause : public ::testing::TestWithParam<CauseCase> {};

TEST_P(ClassOfTheCause, FollowsTheMessagesCauseWhateverItsWords) {
    const CauseCase& c = GetParam();
    // The words of other classes' messages, and words no rule knows.
    for (const char* text : {"Please upgrade bootloader!", "Can not open file!",
                             "Slave data has been destroyed, need upgrade all code!",
                             "Reworded: the receiver's flash cannot take this image."}) {
        SCOPED_TRACE(text);
        const JobFacts facts = RefusedWith(text, c.cause);
        EXPECT_EQ(FailureOf(facts), c.failure);
        EXPECT_EQ(RefusedBeforeSending(facts), c.refusedBeforeSending);
    }
    EXPECT_EQ(ClassOfCause(c.cause), c.failure);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ClassOfTheCause,
    ::testing::Values(
        CauseCase{"unreadable_image", FailureCause::UnreadableImage, FailureClass::UnreadableImage,
                  true},
        CauseCase{"damaged_image", FailureCause::DamagedImage, FailureClass::DamagedImage, true},
        CauseCase{"chunk_list_differs", FailureCause::ChunkListDiffers,
                  FailureClass::ChunkListDiffers, true},
        CauseCase{"older_boot_loader", FailureCause::OlderBootLoader, FailureClass::OlderBootLoader,
                  true},
        CauseCase{"other_receiver", FailureCause::OtherReceiver, FailureClass::OtherReceiver, true},
        CauseCase{"chain_cut", FailureCause::ChainCut, FailureClass::ChainCut, false},
        CauseCase{"output_file", FailureCause::OutputFileFailed, FailureClass::OutputFileFailed,
                  false},
        CauseCase{"no_memory", FailureCause::NoMemory, FailureClass::NoMemory, false},
        // A message of no cause of its own (the image changed since its check) goes with the
        // refusals of an image not made for the receiver.
        CauseCase{"no_cause_of_its_own", FailureCause::None, FailureClass::OtherReceiver, true}),
    test::CaseName());

// After the burn the check stage speaks first: what it could not carry out, then what it found.
TEST(FailureClass, TheCheckAfterTheBurnTellsACutChainByItsCause) {
    JobFacts facts;
    facts.downloadStarted = facts.burnStarted = true;
    facts.failedStage = JobStage::ReportCheck;
    const std::string text = "Check after burn failed: the receiver's chain ends after 3 chunks.";
    facts.message =
        Message(MessageOwner::Sheet, text, "Error", MessageIcon::Stop, {}, FailureCause::ChainCut);
    EXPECT_EQ(FailureOf(facts), FailureClass::ChainCut);
    facts.message->cause = FailureCause::None;
    EXPECT_EQ(FailureOf(facts), FailureClass::FlashKeptOtherBytes) << "the words alone say nothing";
    facts.message->cause = FailureCause::ChainCut;
    facts.code = RC_READ_TIMEOUT;
    EXPECT_EQ(FailureOf(facts), FailureClass::CheckUnanswered);
}

}  // namespace
}  // namespace stb
