// The wizard's own fixed texts: the program's name (the application's box caption), the window
// title, the button texts and the setup page's template texts. The job pages' texts live in
// job/page_texts.h, their control ids in ui/page_controls.h.
#pragma once

namespace stb {

inline constexpr const char* APPLICATION_TITLE = "stbflash-wizard";
inline constexpr const char* SHEET_CAPTION = "Upgrade";
inline constexpr const char* WINDOW_TITLE = "Upgrade Tool(only for 5817) 1.1.03 20090401";
// What --help says the program does.
inline constexpr const char* WIZARD_DESCRIPTION =
    "Upgrades the firmware of a satellite receiver over a serial line.";

inline constexpr const char* BACK_TEXT = "< Back";
inline constexpr const char* NEXT_TEXT = "Next >";
inline constexpr const char* FINISH_TEXT = "Finished";
inline constexpr const char* CANCEL_TEXT = "Cancel";

// Setup page (template 107).
inline constexpr int IDC_FILE_EDIT = 1000;
inline constexpr int IDC_BROWSE = 1001;
inline constexpr int IDC_UPGRADE_TYPE_LIST = 1003;
inline constexpr int IDC_PORT_LIST = 1004;
inline constexpr int IDC_UPGRADE_MODE = 1039;
inline constexpr int IDC_DUMP_MODE = 1040;
inline constexpr int IDC_UPGRADE_TYPE_LABEL = 1042;
inline constexpr int IDC_PORT_LABEL = 1043;
inline constexpr int IDC_SN_TEXT = 1048;
// Our addition: below the Upgrade Type row, where the page had room, so nothing else moves.
inline constexpr int IDC_READ_BACK = 1060;
inline constexpr const char* READ_BACK_TEXT = "Read back and compare after burning";
// Our addition: below the Serial Port list, shown while the list holds no port.
inline constexpr int IDC_NO_PORT_NOTE = 1066;
inline constexpr const char* NO_PORT_TEXT =
    "No serial port found — connect the adapter, then choose its port";

// The file dialogs of Browse.
inline constexpr const char* IMAGE_FILE_FILTER = "Binary Files(*.abs)";
inline constexpr const char* IMAGE_FILE_SUFFIX = "abs";

// Bitmap resources of the side pictures.
inline constexpr int IDB_SETUP_PICTURE = 131;
inline constexpr int IDB_TRANSFER_PICTURE = 130;
inline constexpr int IDB_BURN_PICTURE = 129;

}  // namespace stb
