// The page templates, control by control as their resource script gives them.
#include "ui/wizard/dialog_templates.h"

#include "ui/wizard/page_controls.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {
namespace {

// The three wizard pages are laid out here as constant tables, each built on the first call of its
// function and handed out by reference from then on. A row fills a ControlTemplate by position:
// id, kind, text, rectangle as x, y, width and height, visibility, picture. Swapping two numbers
// therefore still compiles but moves the control. Row order is the tab order, so a new row belongs
// where the keyboard should reach it. Visibility is just the starting state, which the page logic
// changes later through the control's id.
constexpr bool SHOWN = true;
constexpr bool HIDDEN = false;

}  // namespace

const DialogTemplate& SetupPageTemplate() {
    static const DialogTemplate page{
        107,
        296,
        169,
        {
            {IDC_NONE, ControlKind::StaticText, "File", {125, 22, 21, 8}, SHOWN, 0},
            {IDC_FILE_EDIT, ControlKind::Edit, "", {155, 22, 99, 15}, SHOWN, 0},
            {IDC_BROWSE, ControlKind::PushButton, "Browse", {260, 22, 30, 15}, SHOWN, 0},
            {IDC_UPGRADE_TYPE_LABEL,
             ControlKind::StaticText,
             "Upgrade Type",
             {125, 81, 49, 8},
             SHOWN,
             0},
            {IDC_UPGRADE_TYPE_LIST, ControlKind::DropDownList, "", {185, 80, 95, 65}, SHOWN, 0},
            {IDC_READ_BACK, ControlKind::CheckBox, READ_BACK_TEXT, {125, 95, 155, 10}, SHOWN, 0},
            {IDC_NONE, ControlKind::Picture, "", {0, 0, 92, 193}, SHOWN, IDB_SETUP_PICTURE},
            {IDC_NONE, ControlKind::GroupBox, "Mode Setting", {125, 108, 140, 32}, SHOWN, 0},
            {IDC_PORT_LABEL, ControlKind::StaticText, "Serial Port", {125, 53, 45, 8}, SHOWN, 0},
            {IDC_PORT_LIST, ControlKind::DropDownList, "", {185, 53, 94, 76}, SHOWN, 0},
            {IDC_NO_PORT_NOTE,
             ControlKind::StaticText,
             NO_PORT_TEXT,
             {125, 65, 165, 15},
             HIDDEN,
             0},
            {IDC_UPGRADE_MODE, ControlKind::RadioButton, "Upgrade", {141, 122, 44, 10}, SHOWN, 0},
            {IDC_DUMP_MODE, ControlKind::RadioButton, "Dump Flash", {206, 123, 56, 10}, SHOWN, 0},
            {IDC_NONE, ControlKind::StaticText, "SN: ", {136, 152, 17, 8}, SHOWN, 0},
            {IDC_SN_TEXT, ControlKind::StaticText, "", {161, 152, 64, 8}, SHOWN, 0},
        },
    };
    return page;
}

// Each step has its label at x 125 and its finished mark at x 245. The figures line just fits: the
// bar ends at 81 + 11 = 92 and the warning begins at 92 + 8 = 100. The warning and the failure
// text overlap, so showing one means hiding the other. The failure text starts visible and stays
// so until code hides it.
const DialogTemplate& TransferPageTemplate() {
    static const DialogTemplate page{
        108,
        292,
        156,
        {
            {IDC_TEST_PORT_LABEL,
             ControlKind::StaticText,
             TEXT_TEST_PORT,
             {125, 20, 93, 8},
             HIDDEN,
             0},
            {IDC_TEST_PORT_DONE,
             ControlKind::StaticText,
             TEXT_FINISHED,
             {245, 20, 33, 8},
             HIDDEN,
             0},
            {IDC_COLLECT_INFO_LABEL,
             ControlKind::StaticText,
             TEXT_COLLECT_INFO,
             {125, 41, 93, 8},
             HIDDEN,
             0},
            {IDC_COLLECT_INFO_DONE,
             ControlKind::StaticText,
             TEXT_FINISHED,
             {245, 41, 33, 8},
             HIDDEN,
             0},
            {IDC_TRANSFER_LABEL,
             ControlKind::StaticText,
             TEXT_START_DOWNLOADING,
             {125, 60, 109, 8},
             HIDDEN,
             0},
            {IDC_TRANSFER_DONE,
             ControlKind::StaticText,
             TEXT_FINISHED,
             {245, 62, 33, 8},
             HIDDEN,
             0},
            {IDC_TRANSFER_BAR, ControlKind::ProgressBar, "", {125, 81, 127, 11}, HIDDEN, 0},
            {IDC_TRANSFER_PERCENT, ControlKind::StaticText, "0%", {258, 82, 22, 8}, HIDDEN, 0},
            {IDC_TRANSFER_FIGURES, ControlKind::StaticText, "", {125, 92, 155, 8}, HIDDEN, 0},
            {IDC_BURN_WARNING,
             ControlKind::StaticText,
             TEXT_BURN_WARNING,
             {126, 100, 159, 50},
             HIDDEN,
             0},
            {IDC_NONE, ControlKind::Picture, "", {0, 0, 92, 193}, SHOWN, IDB_TRANSFER_PICTURE},
            {IDC_TRANSFER_FAILED,
             ControlKind::StaticText,
             TEXT_TRANSFER_FAILED,
             {123, 102, 155, 41},
             SHOWN,
             0},
            {IDC_FAILURE_REASON, ControlKind::StaticText, "", {123, 147, 167, 8}, HIDDEN, 0},
        },
    };
    return page;
}

const DialogTemplate& BurnPageTemplate() {
    static const DialogTemplate page{
        109,
        292,
        156,
        {
            {IDC_NONE, ControlKind::Picture, "", {0, 0, 20, 20}, SHOWN, IDB_BURN_PICTURE},
            {IDC_BURN_NOTICE,
             ControlKind::StaticText,
             TEXT_BURN_NOTICE,
             {125, 10, 129, 8},
             SHOWN,
             0},
            {IDC_READ_BACK_NOTICE,
             ControlKind::StaticText,
             TEXT_READ_BACK,
             {125, 30, 135, 8},
             HIDDEN,
             0},
            {IDC_BURN_BAR, ControlKind::ProgressBar, "", {125, 50, 135, 14}, SHOWN, 0},
            {IDC_BURN_PERCENT, ControlKind::StaticText, "0%", {265, 55, 25, 8}, SHOWN, 0},
            {IDC_SUCCESS_BASIS, ControlKind::StaticText, "", {125, 72, 165, 8}, HIDDEN, 0},
            {IDC_BURN_SUCCESS,
             ControlKind::StaticText,
             TEXT_BURN_SUCCESS,
             {125, 86, 165, 47},
             SHOWN,
             0},
            {IDC_BURN_FAILED,
             ControlKind::StaticText,
             TEXT_BURN_FAILED,
             {126, 86, 158, 51},
             SHOWN,
             0},
            {IDC_BURN_STATUS, ControlKind::StaticText, "", {125, 141, 165, 8}, HIDDEN, 0},
            {IDC_FAILURE_REASON, ControlKind::StaticText, "", {125, 141, 165, 8}, HIDDEN, 0},
        },
    };
    return page;
}

}  // namespace stb
