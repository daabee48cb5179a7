// The fixed texts of the transfer and burn pages: each stage's label, the end of each stage and
// the outcomes. The wizard shows them on its pages and the command line prints them.
#pragma once

namespace stb {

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
// Our own stages after the burn, shown on the burn page and printed by the command line.
inline constexpr const char* TEXT_REPORT_CHECK = "Check the receiver's report";
inline constexpr const char* TEXT_READ_BACK = "Read back and compare";
inline constexpr const char* TEXT_BURN_FAILED =
    "Burn flash failed.\n\nClick \"Back\" to try again.\n\nClick \"Cancel\" to exit.";

}  // namespace stb
