// The station window's own fixed texts, for every face: the program's name (its title and the
// caption of its own boxes), the labels of the choice, the buttons and the bay table's headers.
#pragma once

#include "ui/station/station_face.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {

inline constexpr const char* STATION_TITLE = "stbflash-station";
inline constexpr const char* STATION_DESCRIPTION =
    "Upgrades satellite receivers on many serial ports at once.";

inline constexpr const char* IMAGE_LABEL = "Image:";
inline constexpr const char* SN_LABEL = "SN:";
inline constexpr const char* UPGRADE_TYPE_LABEL = "Upgrade Type:";
inline constexpr const char* PORTS_LABEL = "Ports:";
inline constexpr const char* BROWSE_TEXT = "Browse...";
inline constexpr const char* REFRESH_TEXT = "Refresh";
inline constexpr const char* ANSWER_YES_TEXT = "Answer the block-list question Yes";
// The read-back box says what the wizard's does: READ_BACK_TEXT.
inline constexpr const char* START_ALL_TEXT = "Start all";
inline constexpr const char* STOP_ALL_TEXT = "Stop all";
inline constexpr const char* OPEN_CAPTION = "Open";

inline constexpr const char* BAY_HEADERS[StationFace::COLUMN_COUNT] = {
    "Bay", "Device", "State", "Progress", "Done", "Failed", "Last result", ""};

// After what a bay found when the image changed or went away while the station ran.
inline constexpr const char* IMAGE_LOST_TEXT =
    "Every bay ends after the job it is in. Open the image again, then Start all.";

// A close asked for while a bay burns, said once beside the window and on stderr for every later
// ask.
inline constexpr const char* CLOSE_AFTER_BURN_TEXT =
    "A receiver's flash is being burnt: the window closes when the burn has ended.";

// A bay's button: Start while it is not running, Stop while it runs, Stopping once asked.
inline constexpr const char* START_TEXT = "Start";
inline constexpr const char* STOP_TEXT = "Stop";
inline constexpr const char* STOPPING_TEXT = "Stopping";
inline constexpr const char* BAY_BUTTON_TEXTS[] = {START_TEXT, STOP_TEXT, STOPPING_TEXT};
// The widest count a Done or Failed cell is sized for.
inline constexpr const char* WIDEST_COUNT = "99999";

}  // namespace stb
