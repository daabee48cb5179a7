// Every fixed text the wizard's pages, sheet and boxes show, written out as a person reads them:
// each face's tests check their live windows against this one table, so both faces show the
// same strings.
#pragma once

#include <vector>

namespace stb::test {

// Where a text is shown: a page's control (by its template id; -1 for a label without an id of
// its own), the sheet (id 0: the window's title; else a button) or a box (its caption).
enum class TextPlace { SetupPage, TransferPage, BurnPage, Sheet, Box };

struct FixedText {
    TextPlace place;
    int id;
    const char* text;
};

inline const std::vector<FixedText>& WizardFixedTexts() {
    static const std::vector<FixedText> texts = {
        {TextPlace::Sheet, 0, "Upgrade Tool(only for 5817) 1.1.03 20090401"},
        {TextPlace::Sheet, 12323, "< Back"},
        {TextPlace::Sheet, 12324, "Next >"},
        {TextPlace::Sheet, 12325, "Finished"},
        {TextPlace::Sheet, 2, "Cancel"},
        {TextPlace::SetupPage, -1, "File"},
        {TextPlace::SetupPage, 1001, "Browse"},
        {TextPlace::SetupPage, 1042, "Upgrade Type"},
        {TextPlace::SetupPage, 1060, "Read back and compare after burning"},
        {TextPlace::SetupPage, -1, "Mode Setting"},
        {TextPlace::SetupPage, 1043, "Serial Port"},
        {TextPlace::SetupPage, 1066,
         "No serial port found — connect the adapter, then choose its port"},
        {TextPlace::SetupPage, 1039, "Upgrade"},
        {TextPlace::SetupPage, 1040, "Dump Flash"},
        {TextPlace::SetupPage, -1, "SN: "},
        {TextPlace::TransferPage, 1006, "Test serial port status"},
        {TextPlace::TransferPage, 1007, "Finished"},
        {TextPlace::TransferPage, 1008, "Collect STB information"},
        {TextPlace::TransferPage, 1009, "Finished"},
        {TextPlace::TransferPage, 1010, "Start downloading"},
        {TextPlace::TransferPage, 1011, "Finished"},
        {TextPlace::TransferPage, 1016,
         "Warning:\n\nClick \"Next\" to start burning . Old data will be lost.  And the process "
         "CAN NOT be interrupted."},
        {TextPlace::TransferPage, 1026,
         "Transfer data failed.\n\nClick \"Back\" to  try again.\n\nClick \"Cancel\" to exit."},
        {TextPlace::BurnPage, 1025, "Start burning. DO NOT power off!"},
        {TextPlace::BurnPage, 1061, "Read back and compare"},
        {TextPlace::BurnPage, 1020,
         "Program upgrade finished successfully .\n\nClick \"Next\" to upgrade other data.\n\n"
         "Click \"Finished\" to exit."},
        {TextPlace::BurnPage, 1024,
         "Burn flash failed.\n\nClick \"Back\" to try again.\n\nClick \"Cancel\" to exit."},
        // Next in Dump Flash mode with no file named.
        {TextPlace::Box, 0, "Warning\tPlease enter file!"},
    };
    return texts;
}

}  // namespace stb::test
