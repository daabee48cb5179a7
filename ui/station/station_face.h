// What the station window's logic needs of a window toolkit. The logic decides; a face (Qt
// Widgets, Win32, ...) builds the window's controls with the texts of station_texts.h, shows what
// it is told and reports the person's actions to StationWindowLogic. Texts are UTF-8 both ways.
// The boxes and the Open dialog are asked for as the wizard asks for them.
//
// Threads: every call is made on the window thread, except StationFace::Post, which any thread
// may call.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/wizard/window_requests.h"

namespace stb {

// The controls of the one-time choice, and the buttons for all bays.
enum class StationControl {
    Browse,     // opens the image
    TypeList,   // the image's Upgrade Types
    AnswerYes,  // the block-list question answered Yes
    ReadBack,   // each burn read back and compared
    PortList,   // the ports, each with a check box
    Refresh,    // lists the ports again
    StartAll,
    StopAll,
};

// The colour a bay's state cell takes: a result stays green or red until the next receiver
// answers, a device that cannot be used is amber, the rest keep the table's own.
enum class BayTint { Plain, Done, Failed, Trouble };

struct TintColour {
    int red;
    int green;
    int blue;
};
// The colour of tint, the same on every face; nothing for Plain.
inline std::optional<TintColour> ColourOf(BayTint tint) {
    switch (tint) {
        case BayTint::Done:
            return TintColour{0xc8, 0xf0, 0xc8};
        case BayTint::Failed:
            return TintColour{0xf4, 0xc4, 0xc4};
        case BayTint::Trouble:
            return TintColour{0xf8, 0xe0, 0xa8};
        case BayTint::Plain:
            break;
    }
    return std::nullopt;
}

class StationFace {
  public:
    // The bay table's columns, left to right.
    enum Column { LABEL, DEVICE, STATE, PROGRESS, DONE, FAILED, RESULT, BUTTON, COLUMN_COUNT };

    virtual ~StationFace() = default;

    // --- The choice.
    virtual void SetImagePath(const std::string& path) = 0;
    // The image's "SN: " text, beside its label.
    virtual void SetSnText(const std::string& text) = 0;
    // Replaces the Upgrade Type list and selects item (-1: none).
    virtual void SetTypeList(const std::vector<std::string>& items, int item) = 0;
    // The selected Upgrade Type, -1 when none is.
    virtual int SelectedType() const = 0;
    // Replaces the port list, one item per text, each with a check box, all unchecked; the list
    // is as high as rowsShown rows (it scrolls beyond them).
    virtual void SetPortList(const std::vector<std::string>& items, std::size_t rowsShown) = 0;
    virtual void CheckPort(std::size_t item, bool checked) = 0;
    // Whether item's box is checked, by the person or by CheckPort.
    virtual bool PortChecked(std::size_t item) const = 0;
    virtual void Enable(StationControl control, bool enabled) = 0;

    // --- The bays' table, one row per bay. Calls on a row the table lacks do nothing.
    // Replaces every row with rows new rows: empty cells, an empty bar, a button without text.
    virtual void SetBayRows(std::size_t rows) = 0;
    // The text of a cell of a column other than PROGRESS and BUTTON.
    virtual void SetBayCell(std::size_t row, Column column, const std::string& text) = 0;
    // The colour of the row's STATE cell.
    virtual void SetBayTint(std::size_t row, BayTint tint) = 0;
    // The row's bar at percent (0 to 100); -1 empties it (no stage with a figure runs).
    virtual void SetBayProgress(std::size_t row, int percent) = 0;
    virtual void SetBayButtonText(std::size_t row, const std::string& text) = 0;
    virtual void EnableBayButton(std::size_t row, bool enabled) = 0;
    // The LABEL and DEVICE columns sized to their texts; the other columns keep the widths the
    // face gave them for the widest text each can take, so the bars never move.
    virtual void FitBayColumns() = 0;

    // --- Below the choice and the table.
    virtual void SetTotals(const std::string& text) = 0;
    // The notes on job records that could not be kept, below the table; hidden while empty.
    virtual void SetRecordNotes(const std::string& text) = 0;

    // --- Boxes and the Open dialog. Modal ones return once the person has closed them, the
    // window painting and the bays' events arriving meanwhile.
    virtual BoxAnswer ShowBox(const BoxRequest& box) = 0;
    // A box that waits beside the window while the bays go on; OK closes it.
    virtual void ShowBoxBeside(const BoxRequest& box) = 0;
    // The chosen file's full path, or nothing when the person cancelled.
    virtual std::optional<std::string> ChooseFile(const FileRequest& request) = 0;

    // --- The window closes as if the person had closed it (the logic's RequestClose decides).
    virtual void CloseWindow() = 0;

    // --- Threads. Any thread: runs work on the window thread soon, in the order posted; work
    // not yet run when the face goes is dropped.
    virtual void Post(std::function<void()> work) = 0;
};

}  // namespace stb
