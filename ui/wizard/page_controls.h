// The wizard's pages, buttons and the controls that a job's events change, by the ids of the
// pages' dialog templates. The pages' texts are in job/page_texts.h, which the command line
// prints too.
#pragma once

#include "job/page_texts.h"

namespace stb {

enum class WizardPage : int { Setup = 0, Transfer = 1, Burn = 2 };

enum class WizardButton : int { Back = 12323, Next = 12324, Finish = 12325, Cancel = 2 };

// Transfer page (template 108).
inline constexpr int IDC_TEST_PORT_LABEL = 1006;
inline constexpr int IDC_TEST_PORT_DONE = 1007;
inline constexpr int IDC_COLLECT_INFO_LABEL = 1008;
inline constexpr int IDC_COLLECT_INFO_DONE = 1009;
inline constexpr int IDC_TRANSFER_LABEL = 1010;
inline constexpr int IDC_TRANSFER_DONE = 1011;
inline constexpr int IDC_TRANSFER_BAR = 1012;
inline constexpr int IDC_TRANSFER_PERCENT = 1013;
inline constexpr int IDC_BURN_WARNING = 1016;
inline constexpr int IDC_TRANSFER_FAILED = 1026;
// Our addition, between the bar and the texts below it: the bytes done, the rate and the time
// left.
inline constexpr int IDC_TRANSFER_FIGURES = 1063;

// Burn page (template 109).
inline constexpr int IDC_BURN_BAR = 1018;
inline constexpr int IDC_BURN_PERCENT = 1019;
inline constexpr int IDC_BURN_SUCCESS = 1020;
inline constexpr int IDC_BURN_FAILED = 1024;
inline constexpr int IDC_BURN_NOTICE = 1025;
// Our addition, between the notice and the bar: the read-back after the burn is under way.
inline constexpr int IDC_READ_BACK_NOTICE = 1061;
// Our addition, below the success and failure texts where the page had room: the time left to
// the next job after a good burn.
inline constexpr int IDC_BURN_STATUS = 1062;

// Our addition on both job pages, one line below the failure text where each page had room
// (on the burn page in the status line's place, which only a good burn shows): why the job
// failed and what to try, or what a refusal before any data went out was; on the transfer page
// also the wait for a receiver that has not answered yet, and where a finished dump went.
inline constexpr int IDC_FAILURE_REASON = 1064;
// Our addition on the burn page, between the bar and the success text: the check the success
// rests on.
inline constexpr int IDC_SUCCESS_BASIS = 1065;
}  // namespace stb
