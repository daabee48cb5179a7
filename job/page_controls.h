// The wizard's pages, buttons and the controls that the jobs change, by the ids of the pages'
// dialog templates, and the pages' own texts. The wizard lays the controls out; the jobs and the
// command line only name them.
#pragma once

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

// Burn page (template 109).
inline constexpr int IDC_BURN_BAR = 1018;
inline constexpr int IDC_BURN_PERCENT = 1019;
inline constexpr int IDC_BURN_SUCCESS = 1020;
inline constexpr int IDC_BURN_FAILED = 1024;
inline constexpr int IDC_BURN_NOTICE = 1025;

inline constexpr const char* TEXT_TEST_PORT = "Test serial port status";
inline constexpr const char* TEXT_COLLECT_INFO = "Collect STB information";
inline constexpr const char* TEXT_START_DOWNLOADING = "Start downloading";
inline constexpr const char* TEXT_START_DUMPING = "Start Dumping Flash";
inline constexpr const char* TEXT_FINISHED = "Finished";
inline constexpr const char* TEXT_BURN_WARNING =
    "Warning:\n\nClick \"Next\" to start burning . Old data will be lost.  And the process CAN "
    "NOT be interrupted.";
inline constexpr const char* TEXT_TRANSFER_FAILED =
    "Transfer data failed.\n\nClick \"Back\" to  try again.\n\nClick \"Cancel\" to exit.";
inline constexpr const char* TEXT_BURN_NOTICE = "Start burning. DO NOT power off!";
inline constexpr const char* TEXT_BURN_SUCCESS =
    "Program upgrade finished successfully .\n\nClick \"Next\" to upgrade other data.\n\nClick "
    "\"Finished\" to exit.";
inline constexpr const char* TEXT_BURN_FAILED =
    "Burn flash failed.\n\nClick \"Back\" to try again.\n\nClick \"Cancel\" to exit.";

}  // namespace stb
