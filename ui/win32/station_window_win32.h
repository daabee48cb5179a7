// The station window on Windows, the Win32 face of the station window's logic: the choice of
// image, type, answers and ports above, one list-view row per bay with its state, a bar drawn in
// the row, its counts, its last result and a Start/Stop of its own, the totals and the record
// notes below. What each control does is the logic's; work from the bays' threads reaches the
// window's thread as posted messages.
#pragma once

#include <windows.h>
// after windows.h, which it builds on
#include <commctrl.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ui/station/station_face.h"
#include "ui/station/station_window_logic.h"

namespace stb {

class StationWindowWin32 final : public StationFace {
  public:
    // The controls, by id, for whoever drives the window by its messages.
    enum ControlId : int {
        IDC_IMAGE_PATH = 100,
        IDC_BROWSE,
        IDC_SN_TEXT,
        IDC_UPGRADE_TYPE,
        IDC_ANSWER_YES,
        IDC_READ_BACK,
        IDC_PORTS,
        IDC_REFRESH,
        IDC_START_ALL,
        IDC_STOP_ALL,
        IDC_BAYS,
        IDC_TOTALS,
        IDC_RECORD_NOTES,
        IDC_FIRST_LABEL  // the labels' ids follow
    };

    // Creates the window, hidden, with the port list filled; show it with ShowWindow.
    explicit StationWindowWin32(HINSTANCE instance);
    ~StationWindowWin32() override;
    StationWindowWin32(const StationWindowWin32&) = delete;
    StationWindowWin32& operator=(const StationWindowWin32&) = delete;

    HWND hwnd() const { return window_; }
    HWND control(int id) const { return GetDlgItem(window_, id); }
    StationWindowLogic& logic() { return logic_; }

    // StationFace.
    void SetImagePath(const std::string& path) override;
    void SetSnText(const std::string& text) override;
    void SetTypeList(const std::vector<std::string>& items, int item) override;
    int SelectedType() const override;
    void SetPortList(const std::vector<std::string>& items, std::size_t rowsShown) override;
    void CheckPort(std::size_t item, bool checked) override;
    bool PortChecked(std::size_t item) const override;
    void Enable(StationControl control, bool enabled) override;
    void SetBayRows(std::size_t rows) override;
    void SetBayCell(std::size_t row, Column column, const std::string& text) override;
    void SetBayTint(std::size_t row, BayTint tint) override;
    void SetBayProgress(std::size_t row, int percent) override;
    void SetBayButtonText(std::size_t row, const std::string& text) override;
    void EnableBayButton(std::size_t row, bool enabled) override;
    void FitBayColumns() override;
    void SetTotals(const std::string& text) override;
    void SetRecordNotes(const std::string& text) override;
    BoxAnswer ShowBox(const BoxRequest& box) override;
    void ShowBoxBeside(const BoxRequest& box) override;
    std::optional<std::string> ChooseFile(const FileRequest& request) override;
    void Post(std::function<void()> work) override;
    void CloseWindow() override;

  private:
    // What a row shows beyond its cells' texts, which the list view keeps.
    struct BayRow {
        BayTint tint = BayTint::Plain;
        int percent = -1;
        bool buttonEnabled = true;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void ApplyDpi(UINT dpi);
    int Scale(int pixels) const;
    int TextWidth(const std::wstring& text) const;
    // The width check box id needs to show its text whole, at the window's density.
    int CheckBoxWidth(int id, const char* text) const;
    void SizeBayColumns();
    void Layout();
    void OnCommand(int id, int code);
    LRESULT OnNotify(const NMHDR& header);
    LRESULT DrawBayCell(NMLVCUSTOMDRAW& draw);
    void DrawProgress(HDC dc, RECT cell, int percent);
    void DrawBayButton(HDC dc, RECT cell, std::size_t index);
    void OnBayClick(POINT point);
    void RunPosted();
    void Close();

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HWND bays_ = nullptr;
    HWND ports_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    int fontHeight_ = 0;
    int portRowsShown_ = 1;      // as high as the logic asks
    bool labelsFitted_ = false;  // LABEL and DEVICE sized to the bays' texts
    std::vector<BayRow> rows_;

    // Filled on any thread, emptied on the window's: one posted message wakes the window for
    // all the work that came since it last looked.
    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;

    // Last: it goes first, joining every bay before the window they post to goes.
    StationWindowLogic logic_;
};

}  // namespace stb
