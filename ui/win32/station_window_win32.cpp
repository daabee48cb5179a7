// The station window's controls and their layout at the display's density, the bay rows drawn
// with their bars and buttons, and what the logic asks of them.
#include "ui/win32/station_window_win32.h"

// after windows.h, which they build on
#include <uxtheme.h>
#include <vssym32.h>
#include <windowsx.h>

#include <algorithm>
#include <initializer_list>
#include <thread>
#include <utility>

#include "common/windows_text.h"
#include "station/bay_status.h"
#include "ui/station/station_texts.h"
#include "ui/win32/file_dialog_win32.h"
#include "ui/win32/message_boxes_win32.h"

namespace stb {
namespace {

// Puts up the native window for a bank of bays and passes clicks, keys and closing to a logic
// object, which answers through the setters here. Construction runs in a fixed order: window,
// controls, font and sizes, then the logic's start. Messages come through WindowProc to Handle,
// which hands them on to the command, notify, layout and close handlers. Per-bay tint, percent and
// button state live in rows_, beside the texts the list view keeps, and custom drawing joins the
// two. Other threads touch only the posted queue, whose work runs on the window's thread.
constexpr wchar_t WINDOW_CLASS[] = L"StbflashStationWindow";
// Work posted since the window last looked; posted, never sent, so a bay never waits for it.
constexpr UINT WM_RUN_POSTED = WM_APP + 1;

// Sizes at 96 dots per inch, scaled to the window's density.
constexpr int WINDOW_WIDTH = 980;
constexpr int WINDOW_HEIGHT = 640;
constexpr int MIN_WIDTH = 640;
constexpr int MIN_HEIGHT = 480;
constexpr int MARGIN = 10;
constexpr int GAP = 6;
constexpr int BUTTON_WIDTH = 80;
constexpr int TYPE_LIST_WIDTH = 280;
constexpr int TYPE_LIST_DROP = 200;  // the open list's height
constexpr int PROGRESS_WIDTH = 160;
constexpr int CELL_MARGIN = 16;  // room around a cell's text
constexpr int MIN_RESULT_WIDTH = 160;
// Room kept for the notes when they show; text that wraps past two lines is cut off by the
// control's height.
constexpr int NOTES_LINES = 2;
// Buffer size with the terminating null, so at most 63 characters of a text are read back.
constexpr int LONGEST_LABEL = 64;  // characters

// The bar's fill where no theme draws it, as the system's own bars are green.
constexpr COLORREF BAR_COLOUR = RGB(0x06, 0xb0, 0x25);

// CLR_DEFAULT, for a tint without a colour, leaves the cell's background to the list view.
COLORREF TintColourRef(BayTint tint) {
    const std::optional<TintColour> colour = ColourOf(tint);
    return colour ? RGB(colour->red, colour->green, colour->blue) : CLR_DEFAULT;
}

std::wstring Wide(std::string_view text) {
    return WideFromUtf8(std::string(text));
}

void SetText(HWND control, std::string_view text) {
    SetWindowTextW(control, Wide(text).c_str());
}

// The density calls of newer systems, where there are any; older ones have one density for all.
UINT WindowDpi(HWND window) {
    using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
    // Looked up by name and only once, as user32 on older systems has no such export and linking
    // to it directly would keep the program from starting there.
    static const auto getDpi = reinterpret_cast<GetDpiForWindowCall>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi != nullptr) {
        return getDpi(window);
    }
    // The screen's density stands for every window here; the DC is borrowed and must be released.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

int MetricForDpi(int index, UINT dpi) {
    using MetricsForDpiCall = int(WINAPI*)(int, UINT);
    static const auto forDpi = reinterpret_cast<MetricsForDpiCall>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    return forDpi != nullptr ? forDpi(index, dpi) : GetSystemMetrics(index);
}

// The font the system uses for message boxes, at the given density. Without the per-density call,
// or when it fails, the plain call gives the font at the density the system reports to the
// process.
LOGFONTW MessageFont(UINT dpi) {
    using ParametersForDpiCall = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = reinterpret_cast<ParametersForDpiCall>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
    NONCLIENTMETRICSW metrics{};
    // The call checks this size to know which version of the structure it fills, so it is set
    // before either call.
    metrics.cbSize = sizeof metrics;
    if (forDpi == nullptr || !forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    }
    return metrics.lfMessageFont;
}

}  // namespace

// The logic gets a reference to this object while no window exists yet; as the last member it is
// built when the other fields already have their values. When the window can't be created the
// constructor returns early with hwnd() null, which callers must check before showing it.
StationWindowWin32::StationWindowWin32(HINSTANCE instance) : instance_(instance), logic_(*this) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance_;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    // A class brush may be given as a system colour's index plus one, so that index 0 is not taken
    // for no brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = WINDOW_CLASS;
    RegisterClassExW(&windowClass);  // fails harmlessly when a window before registered it

    // The returned handle isn't needed: WindowProc stores it in window_ while this call still
    // runs, from the pointer passed last. WS_EX_CONTROLPARENT lets Tab move among the children.
    CreateWindowExW(WS_EX_CONTROLPARENT, WINDOW_CLASS, Wide(STATION_TITLE).c_str(),
                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                    WINDOW_WIDTH, WINDOW_HEIGHT, nullptr, nullptr, instance_, this);
    // Also true when creation breaks off after WM_NCCREATE, as WM_NCDESTROY sets window_ back to
    // null.
    if (window_ == nullptr) {
        return;
    }
    CreateControls();
    // After the controls are made, because it hands the font to the children that exist at that
    // moment.
    ApplyDpi(WindowDpi(window_));
    // The window was made at its 96-dpi size, since its density is known only once it exists. At
    // 144 dpi, 980 by 640 becomes 1470 by 960.
    SetWindowPos(window_, nullptr, 0, 0, Scale(WINDOW_WIDTH), Scale(WINDOW_HEIGHT),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Comes last because the logic may now fill any control through the setters, and these need
    // the controls, the font and the column widths.
    logic_.OnWindowCreated();
}

// After a normal close window_ is already null and only the font is left to free. The first block
// is for a window still open when its object goes; DestroyWindow then sends its last messages
// through Handle while the members are still alive.
StationWindowWin32::~StationWindowWin32() {
    if (window_ != nullptr) {
        // The bays stop (a burn carries on to its end) before the window they post to goes.
        logic_.OnClosing();
        DestroyWindow(window_);
    }
    // Freed after the window, as the controls use the font until they are destroyed.
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

// Finds the object behind a window handle through the window's user data. Messages that come
// before WM_NCCREATE, such as the first WM_GETMINMAXINFO, and those after WM_NCDESTROY find null
// there and get the default handling.
LRESULT CALLBACK StationWindowWin32::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<StationWindowWin32*>(
            reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Set this early so that Handle, and whatever it calls during creation, can already use
        // window_. WM_NCCREATE itself goes on to DefWindowProcW, whose result lets the creation
        // continue.
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<StationWindowWin32*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self != nullptr ? self->Handle(message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT StationWindowWin32::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            Layout();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            // Until ApplyDpi has run, dpi_ is 96 and the limits come out unscaled.
            limits->ptMinTrackSize = {Scale(MIN_WIDTH), Scale(MIN_HEIGHT)};
            return 0;
        }
        case WM_DPICHANGED: {
            // The high word is the new vertical density, equal to the low one. Fonts and columns
            // change first; the move to the system's suggested rectangle then brings a WM_SIZE
            // that lays the controls out for the new size.
            ApplyDpi(HIWORD(wParam));
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_NOTIFY:
            return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
        case WM_RUN_POSTED:
            RunPosted();
            return 0;
        case WM_CLOSE:
            Close();
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        // The last message a window gets. The handle is kept in a local because window_ is cleared
        // before the default handling; null then tells the destructor and Post that there is no
        // window left.
        case WM_NCDESTROY: {
            HWND window = window_;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            return DefWindowProcW(window, message, wParam, lParam);
        }
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

// Makes every control at zero size and position; Layout places them later. The order of creation
// is also the order in which Tab visits them, so moving a line here changes the keyboard path.
void StationWindowWin32::CreateControls() {
    // For a child window the menu parameter carries the control's id, by which control() finds it
    // again.
    const auto make = [this](const wchar_t* className, std::string_view text, DWORD style, int id,
                             DWORD exStyle = 0) {
        return CreateWindowExW(
            exStyle, className, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
            window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    };
    // The four labels take ids 113 to 116 in the order of this list, and Layout places them by the
    // offsets 0 to 3, so both must change together.
    int label = IDC_FIRST_LABEL;
    for (const char* text : {IMAGE_LABEL, SN_LABEL, UPGRADE_TYPE_LABEL, PORTS_LABEL}) {
        make(WC_STATICW, text, SS_LEFT, label++);
    }
    make(WC_EDITW, "", ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP, IDC_IMAGE_PATH, WS_EX_CLIENTEDGE);
    make(WC_BUTTONW, BROWSE_TEXT, BS_PUSHBUTTON | WS_TABSTOP, IDC_BROWSE);
    make(WC_STATICW, "", SS_LEFT | SS_NOPREFIX, IDC_SN_TEXT);
    make(WC_COMBOBOXW, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, IDC_UPGRADE_TYPE);
    make(WC_BUTTONW, ANSWER_YES_TEXT, BS_AUTOCHECKBOX | WS_TABSTOP, IDC_ANSWER_YES);
    make(WC_BUTTONW, READ_BACK_TEXT, BS_AUTOCHECKBOX | WS_TABSTOP, IDC_READ_BACK);
    ports_ = make(WC_LISTVIEWW, "",
                  LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP,
                  IDC_PORTS, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(ports_, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    // A report view shows no items without a column, even with its header hidden; Layout gives
    // this one its width.
    LVCOLUMNW portColumn{};
    portColumn.mask = LVCF_WIDTH;
    ListView_InsertColumn(ports_, 0, &portColumn);
    make(WC_BUTTONW, REFRESH_TEXT, BS_PUSHBUTTON | WS_TABSTOP, IDC_REFRESH);
    make(WC_BUTTONW, START_ALL_TEXT, BS_PUSHBUTTON | WS_TABSTOP, IDC_START_ALL);
    make(WC_BUTTONW, STOP_ALL_TEXT, BS_PUSHBUTTON | WS_TABSTOP, IDC_STOP_ALL);
    bays_ = make(WC_LISTVIEWW, "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP,
                 IDC_BAYS, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(
        bays_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    // Columns go in by their enum value, so a Column can be used directly as the list view's
    // column index in the setters and in drawing.
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        std::wstring header = Wide(BAY_HEADERS[column]);
        LVCOLUMNW item{};
        item.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        item.fmt = column == DONE || column == FAILED ? LVCFMT_RIGHT : LVCFMT_LEFT;
        item.pszText = header.data();
        ListView_InsertColumn(bays_, column, &item);
    }
    make(WC_STATICW, "", SS_LEFT | SS_NOPREFIX, IDC_TOTALS);
    // Hidden until SetRecordNotes has text for it; Layout reads that visibility to decide whether
    // to leave room.
    ShowWindow(make(WC_STATICW, "", SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, IDC_RECORD_NOTES),
               SW_HIDE);
}

// Takes up a new density: font, text height, column widths, then layout. The order matters, as the
// widths are measured with font_ and Layout uses both fontHeight_ and the column widths.
void StationWindowWin32::ApplyDpi(UINT dpi) {
    dpi_ = dpi;
    LOGFONTW logFont = MessageFont(dpi);
    HFONT font = CreateFontIndirectW(&logFont);
    // Each child gets the new font before the old one is deleted, so no control is left holding a
    // dead handle.
    for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
    font_ = font;
    HDC dc = GetDC(window_);
    HGDIOBJ old = SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window_, dc);
    fontHeight_ = metrics.tmHeight;
    SizeBayColumns();
    Layout();
    InvalidateRect(window_, nullptr, TRUE);
}

// Rounds to the nearest pixel: 10 at 120 dpi is 12.5 and gives 13, 6 at 144 dpi gives 9.
int StationWindowWin32::Scale(int pixels) const {
    return MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

// Width in pixels in the window's current font, so font_ must be set. The DC's old font goes back
// before the release, as a font still selected into a DC must not be deleted.
int StationWindowWin32::TextWidth(const std::wstring& text) const {
    HDC dc = GetDC(window_);
    HGDIOBJ old = SelectObject(dc, font_);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window_, dc);
    return size.cx;
}

void StationWindowWin32::SizeBayColumns() {
    // Sized once for the widest text each column can take, so that the bars stay where they are
    // as states and counts change; the label and device are sized to the bays when made.
    const int margin = Scale(CELL_MARGIN);
    int stateWidth = TextWidth(Wide(BAY_HEADERS[STATE]));
    for (BayState state : ALL_BAY_STATES) {
        stateWidth = std::max(stateWidth, TextWidth(Wide(BayStateName(state))));
    }
    ListView_SetColumnWidth(bays_, STATE, stateWidth + margin);
    ListView_SetColumnWidth(bays_, PROGRESS, Scale(PROGRESS_WIDTH));
    for (int column : {DONE, FAILED}) {
        ListView_SetColumnWidth(
            bays_, column,
            std::max(TextWidth(Wide(BAY_HEADERS[column])), TextWidth(Wide(WIDEST_COUNT))) + margin);
    }
    int buttonWidth = 0;
    for (const char* text : BAY_BUTTON_TEXTS) {
        buttonWidth = std::max(buttonWidth, TextWidth(Wide(text)));
    }
    ListView_SetColumnWidth(bays_, BUTTON, buttonWidth + 2 * margin);
    // Measured here rather than left to the list view's own fit, which leaves no room for the
    // header's padding on every system: the header and each bay's text, whole.
    for (int column : {LABEL, DEVICE}) {
        int width = std::max(TextWidth(Wide(BAY_HEADERS[column])), TextWidth(L"COM99"));
        for (std::size_t row = 0; labelsFitted_ && row < rows_.size(); ++row) {
            wchar_t text[LONGEST_LABEL] = {};
            ListView_GetItemText(bays_, static_cast<int>(row), column, text, LONGEST_LABEL);
            width = std::max(width, TextWidth(text));
        }
        ListView_SetColumnWidth(bays_, column, width + 2 * margin);
    }
}

int StationWindowWin32::CheckBoxWidth(int id, const char* text) const {
    // Measured as the control draws itself: a themed check box takes its box from the theme and
    // its text in the theme's font where the theme names one, else in the window's.
    HWND box = control(id);
    HDC dc = GetDC(box);
    SIZE boxSize{MetricForDpi(SM_CXMENUCHECK, dpi_), 0};
    HFONT themeFont = nullptr;
    if (HTHEME theme = OpenThemeData(box, L"BUTTON")) {
        SIZE part{};
        if (SUCCEEDED(GetThemePartSize(theme, dc, BP_CHECKBOX, CBS_UNCHECKEDNORMAL, nullptr,
                                       TS_DRAW, &part))) {
            boxSize = part;
        }
        LOGFONTW logFont{};
        if (SUCCEEDED(
                GetThemeFont(theme, dc, BP_CHECKBOX, CBS_UNCHECKEDNORMAL, TMT_FONT, &logFont))) {
            themeFont = CreateFontIndirectW(&logFont);
        }
        CloseThemeData(theme);
    }
    const std::wstring wide = Wide(text);
    HGDIOBJ old = SelectObject(dc, themeFont != nullptr ? themeFont : font_);
    SIZE textSize{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &textSize);
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    if (themeFont != nullptr) {
        DeleteObject(themeFont);
    }
    // Between box and text the system leaves some of a character's width, and around the text
    // the room of its focus frame: a second box's width covers both at any density.
    int width = 2 * boxSize.cx + textSize.cx + 2 * MetricForDpi(SM_CXEDGE, dpi_);
    SIZE ideal{};
    if (Button_GetIdealSize(box, &ideal)) {
        width = std::max(width, static_cast<int>(ideal.cx));
    }
    return width;
}

void StationWindowWin32::Layout() {
    if (bays_ == nullptr || font_ == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(window_, &client);
    const int margin = Scale(MARGIN);
    const int gap = Scale(GAP);
    const int rowHeight = fontHeight_ + Scale(10);
    int labelWidth = 0;
    for (int id = IDC_FIRST_LABEL; id < IDC_FIRST_LABEL + 4; ++id) {
        wchar_t text[LONGEST_LABEL] = {};
        GetWindowTextW(control(id), text, LONGEST_LABEL);
        labelWidth = std::max(labelWidth, TextWidth(text));
    }
    const int left = margin + labelWidth + gap;
    const int buttonWidth = Scale(BUTTON_WIDTH);
    const int buttonLeft = client.right - margin - buttonWidth;
    const int fieldWidth = std::max(0, buttonLeft - gap - left);
    const int labelDrop = (rowHeight - fontHeight_) / 2;
    const auto place = [this](int id, int x, int y, int width, int height) {
        MoveWindow(control(id), x, y, width, height, TRUE);
    };

    int y = margin;
    place(IDC_FIRST_LABEL, margin, y + labelDrop, labelWidth, fontHeight_);
    place(IDC_IMAGE_PATH, left, y, fieldWidth, rowHeight);
    place(IDC_BROWSE, buttonLeft, y, buttonWidth, rowHeight);
    y += rowHeight + gap;
    place(IDC_FIRST_LABEL + 1, margin, y, labelWidth, fontHeight_);
    place(IDC_SN_TEXT, left, y, fieldWidth, fontHeight_);
    y += fontHeight_ + gap;
    place(IDC_FIRST_LABEL + 2, margin, y + labelDrop, labelWidth, fontHeight_);
    place(IDC_UPGRADE_TYPE, left, y, std::min(fieldWidth, Scale(TYPE_LIST_WIDTH)),
          rowHeight + Scale(TYPE_LIST_DROP));
    y += rowHeight + gap;
    const int answerWidth = CheckBoxWidth(IDC_ANSWER_YES, ANSWER_YES_TEXT);
    place(IDC_ANSWER_YES, left, y, answerWidth, rowHeight);
    place(IDC_READ_BACK, left + answerWidth + Scale(2 * GAP), y,
          CheckBoxWidth(IDC_READ_BACK, READ_BACK_TEXT), rowHeight);
    y += rowHeight + gap;
    const int portHeight = (fontHeight_ + Scale(4)) * portRowsShown_ + Scale(4);
    place(IDC_FIRST_LABEL + 3, margin, y + Scale(2), labelWidth, fontHeight_);
    place(IDC_PORTS, left, y, fieldWidth, portHeight);
    RECT portClient{};
    GetClientRect(ports_, &portClient);
    ListView_SetColumnWidth(ports_, 0, portClient.right);
    place(IDC_REFRESH, buttonLeft, y, buttonWidth, rowHeight);
    y += portHeight + gap;
    place(IDC_START_ALL, margin, y, buttonWidth, rowHeight);
    place(IDC_STOP_ALL, margin + buttonWidth + gap, y, buttonWidth, rowHeight);
    y += rowHeight + gap;
    // The record notes, when there are any, below the totals.
    const int notesHeight =
        IsWindowVisible(control(IDC_RECORD_NOTES)) ? fontHeight_ * NOTES_LINES + gap : 0;
    const int totalsTop = client.bottom - margin - notesHeight - fontHeight_;
    place(IDC_BAYS, margin, y, client.right - 2 * margin, std::max(0, totalsTop - gap - y));
    place(IDC_TOTALS, margin, totalsTop, client.right - 2 * margin, fontHeight_);
    place(IDC_RECORD_NOTES, margin, totalsTop + fontHeight_ + gap, client.right - 2 * margin,
          fontHeight_ * NOTES_LINES);

    // The last result takes what the other columns leave.
    RECT list{};
    GetClientRect(bays_, &list);
    int others = 0;
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        others += column == RESULT ? 0 : ListView_GetColumnWidth(bays_, column);
    }
    ListView_SetColumnWidth(
        bays_, RESULT, std::max(Scale(MIN_RESULT_WIDTH), static_cast<int>(list.right) - others));
}

// Only clicks are passed on. A new choice in the type list isn't reported here; the logic can ask
// for it with SelectedType. Escape arrives from IsDialogMessageW as IDCANCEL and falls to the
// default, so it doesn't close the window.
void StationWindowWin32::OnCommand(int id, int code) {
    if (code != BN_CLICKED) {
        return;
    }
    switch (id) {
        case IDC_BROWSE:
            logic_.OnBrowse();
            break;
        case IDC_REFRESH:
            logic_.RefreshPorts();
            break;
        case IDC_ANSWER_YES:
            // An automatic check box has already flipped by the time its click is reported, so
            // this reads the new state.
            logic_.SetAnswerYes(Button_GetCheck(control(IDC_ANSWER_YES)) == BST_CHECKED);
            break;
        case IDC_READ_BACK:
            logic_.SetReadBack(Button_GetCheck(control(IDC_READ_BACK)) == BST_CHECKED);
            break;
        case IDC_START_ALL:
            logic_.StartAll();
            break;
        case IDC_STOP_ALL:
            logic_.StopAll();
            break;
        default:
            break;
    }
}

LRESULT StationWindowWin32::OnNotify(const NMHDR& header) {
    // The port list's notices are dropped: its check boxes work by themselves, and their state is
    // read through PortChecked.
    if (header.hwndFrom != bays_) {
        return 0;
    }
    switch (header.code) {
        case NM_CUSTOMDRAW:
            // The cast takes the const away because custom drawing answers partly by writing
            // colours into this very structure.
            return DrawBayCell(*reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&header)));
        case NM_CLICK:
            OnBayClick(reinterpret_cast<const NMITEMACTIVATE&>(header).ptAction);
            return 0;
        case LVN_KEYDOWN:
            // Space on a selected row works its button, for those who keep to the keyboard.
            if (reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_SPACE) {
                // The list allows one selected row, so the first match from the start is the one;
                // -1 means none.
                const int row = ListView_GetNextItem(bays_, -1, LVNI_SELECTED);
                if (row >= 0 && static_cast<std::size_t>(row) < rows_.size() &&
                    rows_[static_cast<std::size_t>(row)].buttonEnabled) {
                    logic_.ToggleBay(static_cast<std::size_t>(row));
                }
            }
            return 0;
        default:
            return 0;
    }
}

// The list view asks in stages: the answer to the whole list asks for a call per row, the answer
// to a row asks for a call per cell, and only the cell stage draws.
LRESULT StationWindowWin32::DrawBayCell(NMLVCUSTOMDRAW& draw) {
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            break;
        default:
            return CDRF_DODEFAULT;
    }
    const std::size_t index = draw.nmcd.dwItemSpec;
    // An item without an entry in rows_ has no state to draw, so the list view draws it itself.
    if (index >= rows_.size()) {
        return CDRF_DODEFAULT;
    }
    // Set for every cell, not just the tinted one, because a colour left in the structure carries
    // over to the next cells of the row.
    draw.clrTextBk = draw.iSubItem == STATE ? TintColourRef(rows_[index].tint) : CLR_DEFAULT;
    if (draw.iSubItem != PROGRESS && draw.iSubItem != BUTTON) {
        // Tells the list view to draw the cell itself with the colours changed here.
        return CDRF_NEWFONT;
    }
    RECT cell{};
    ListView_GetSubItemRect(bays_, static_cast<int>(index), draw.iSubItem, LVIR_BOUNDS, &cell);
    // The cell's default drawing is skipped, so its old contents must be painted over first, or a
    // shrinking bar would leave traces.
    FillRect(draw.nmcd.hdc, &cell, GetSysColorBrush(COLOR_WINDOW));
    if (draw.iSubItem == PROGRESS) {
        DrawProgress(draw.nmcd.hdc, cell, rows_[index].percent);
    } else {
        DrawBayButton(draw.nmcd.hdc, cell, index);
    }
    // Keeps the list view from drawing the cell's own text over the bar or the button.
    return CDRF_SKIPDEFAULT;
}

void StationWindowWin32::DrawProgress(HDC dc, RECT cell, int percent) {
    InflateRect(&cell, -Scale(3), -Scale(2));
    if (percent < 0) {
        return;  // no stage with a figure runs
    }
    HTHEME theme = OpenThemeData(bays_, L"PROGRESS");
    RECT fill = cell;
    if (theme != nullptr) {
        DrawThemeBackground(theme, dc, PP_BAR, 0, &cell, nullptr);
        GetThemeBackgroundContentRect(theme, dc, PP_BAR, 0, &cell, &fill);
    } else {
        DrawEdge(dc, &cell, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        FillRect(dc, &cell, GetSysColorBrush(COLOR_BTNFACE));
        fill = cell;
    }
    fill.right = fill.left + MulDiv(fill.right - fill.left, std::clamp(percent, 0, 100), 100);
    if (theme != nullptr) {
        DrawThemeBackground(theme, dc, PP_FILL, PBFS_NORMAL, &fill, nullptr);
        CloseThemeData(theme);
    } else {
        HBRUSH brush = CreateSolidBrush(BAR_COLOUR);
        FillRect(dc, &fill, brush);
        DeleteObject(brush);
    }
    // The figure in the highlight's text colour where it lies on the fill, in the window's text
    // colour beside it: readable on either, as the system's own bars with text draw it.
    const std::wstring text = std::to_wstring(percent) + L"%";
    SetBkMode(dc, TRANSPARENT);
    RECT empty = cell;
    empty.left = fill.right;
    fill.left = cell.left;
    for (const auto& [part, colour] :
         {std::pair{fill, COLOR_HIGHLIGHTTEXT}, std::pair{empty, COLOR_WINDOWTEXT}}) {
        if (part.right <= part.left) {
            continue;
        }
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, part.left, part.top, part.right, part.bottom);
        SetTextColor(dc, GetSysColor(colour));
        DrawTextW(dc, text.c_str(), -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        RestoreDC(dc, saved);
    }
}

// Paints a picture of a button, not a control, so it gets no clicks of its own; OnBayClick and the
// space key in OnNotify do its work.
void StationWindowWin32::DrawBayButton(HDC dc, RECT cell, std::size_t index) {
    InflateRect(&cell, -Scale(2), -Scale(1));
    const bool enabled = rows_[index].buttonEnabled;
    HTHEME theme = OpenThemeData(bays_, L"BUTTON");
    if (theme != nullptr) {
        DrawThemeBackground(theme, dc, BP_PUSHBUTTON, enabled ? PBS_NORMAL : PBS_DISABLED, &cell,
                            nullptr);
        CloseThemeData(theme);
    } else {
        DrawFrameControl(dc, &cell, DFC_BUTTON, DFCS_BUTTONPUSH | (enabled ? 0 : DFCS_INACTIVE));
    }
    wchar_t text[LONGEST_LABEL] = {};
    // The caption is the cell's own text, as SetBayButtonText left it, so the drawing and what the
    // list view reports agree.
    ListView_GetItemText(bays_, static_cast<int>(index), BUTTON, text, LONGEST_LABEL);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextW(dc, text, -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void StationWindowWin32::OnBayClick(POINT point) {
    LVHITTESTINFO hit{};
    hit.pt = point;
    // The button only looks greyed when disabled, so the flag has to be checked here too. A click
    // outside the items gives -1 and stops at the first test.
    if (ListView_SubItemHitTest(bays_, &hit) >= 0 && hit.iSubItem == BUTTON &&
        static_cast<std::size_t>(hit.iItem) < rows_.size() &&
        rows_[static_cast<std::size_t>(hit.iItem)].buttonEnabled) {
        logic_.ToggleBay(static_cast<std::size_t>(hit.iItem));
    }
}

void StationWindowWin32::SetImagePath(const std::string& path) {
    SetText(control(IDC_IMAGE_PATH), path);
}

void StationWindowWin32::SetSnText(const std::string& text) {
    SetText(control(IDC_SN_TEXT), text);
}

void StationWindowWin32::SetTypeList(const std::vector<std::string>& items, int item) {
    HWND types = control(IDC_UPGRADE_TYPE);
    ComboBox_ResetContent(types);
    for (const std::string& text : items) {
        ComboBox_AddString(types, Wide(text).c_str());
    }
    // An item of -1 leaves nothing selected.
    ComboBox_SetCurSel(types, item);
}

int StationWindowWin32::SelectedType() const {
    // -1 (CB_ERR) when nothing is selected.
    return ComboBox_GetCurSel(control(IDC_UPGRADE_TYPE));
}

void StationWindowWin32::SetPortList(const std::vector<std::string>& items, std::size_t rowsShown) {
    portRowsShown_ = static_cast<int>(rowsShown);
    Layout();
    ListView_DeleteAllItems(ports_);
    for (std::size_t k = 0; k < items.size(); ++k) {
        std::wstring text = Wide(items[k]);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(k);
        item.pszText = text.data();
        ListView_InsertItem(ports_, &item);
    }
}

void StationWindowWin32::CheckPort(std::size_t item, bool checked) {
    ListView_SetCheckState(ports_, static_cast<int>(item), checked ? TRUE : FALSE);
}

bool StationWindowWin32::PortChecked(std::size_t item) const {
    return ListView_GetCheckState(ports_, static_cast<int>(item)) != 0;
}

// Maps the logic's names for controls to ids. The buttons in the bay rows aren't among them, being
// no windows; EnableBayButton handles those.
void StationWindowWin32::Enable(StationControl which, bool enabled) {
    int id = IDC_BROWSE;
    switch (which) {
        case StationControl::Browse:
            id = IDC_BROWSE;
            break;
        case StationControl::TypeList:
            id = IDC_UPGRADE_TYPE;
            break;
        case StationControl::AnswerYes:
            id = IDC_ANSWER_YES;
            break;
        case StationControl::ReadBack:
            id = IDC_READ_BACK;
            break;
        case StationControl::PortList:
            id = IDC_PORTS;
            break;
        case StationControl::Refresh:
            id = IDC_REFRESH;
            break;
        case StationControl::StartAll:
            id = IDC_START_ALL;
            break;
        case StationControl::StopAll:
            id = IDC_STOP_ALL;
            break;
    }
    EnableWindow(control(id), enabled ? TRUE : FALSE);
}

void StationWindowWin32::SetBayRows(std::size_t rows) {
    ListView_DeleteAllItems(bays_);
    // Every row starts again plain, without a bar and with its button enabled. The list's items
    // and rows_ must keep the same number and order, as an item's index is used to look up its
    // state.
    rows_.assign(rows, BayRow{});
    for (std::size_t k = 0; k < rows; ++k) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(k);
        // Only the first cell gets a text, an empty one; the others stay empty until SetBayCell
        // fills them.
        item.pszText = const_cast<wchar_t*>(L"");
        ListView_InsertItem(bays_, &item);
    }
}

void StationWindowWin32::SetBayCell(std::size_t row, Column column, const std::string& text) {
    if (row >= rows_.size()) {
        return;
    }
    std::wstring wide = Wide(text);
    ListView_SetItemText(bays_, static_cast<int>(row), column, wide.data());
}

void StationWindowWin32::SetBayTint(std::size_t row, BayTint tint) {
    // An unchanged tint causes no redraw, so repeating the same value doesn't make the row
    // flicker.
    if (row < rows_.size() && rows_[row].tint != tint) {
        rows_[row].tint = tint;
        ListView_RedrawItems(bays_, static_cast<int>(row), static_cast<int>(row));
    }
}

void StationWindowWin32::SetBayProgress(std::size_t row, int percent) {
    if (row >= rows_.size()) {
        return;
    }
    // Stored before the text below is set, since the change of text repaints the cell and the
    // drawing reads this figure.
    rows_[row].percent = percent;
    // The cell's text says what the bar shows, for whoever reads the list rather than sees it.
    SetBayCell(row, PROGRESS, percent >= 0 ? std::to_string(percent) + "%" : "");
}

void StationWindowWin32::SetBayButtonText(std::size_t row, const std::string& text) {
    SetBayCell(row, BUTTON, text);
}

void StationWindowWin32::EnableBayButton(std::size_t row, bool enabled) {
    // Takes effect for clicks and the space key at once, as both read this flag; the redraw only
    // updates the look.
    if (row < rows_.size() && rows_[row].buttonEnabled != enabled) {
        rows_[row].buttonEnabled = enabled;
        ListView_RedrawItems(bays_, static_cast<int>(row), static_cast<int>(row));
    }
}

// To be called once the rows hold their labels and devices, as the widths come from those texts.
// The flag stays set, so a later change of density fits the columns to the texts again.
void StationWindowWin32::FitBayColumns() {
    labelsFitted_ = true;
    SizeBayColumns();
    Layout();
}

void StationWindowWin32::SetTotals(const std::string& text) {
    SetText(control(IDC_TOTALS), text);
}

void StationWindowWin32::SetRecordNotes(const std::string& text) {
    HWND notes = control(IDC_RECORD_NOTES);
    SetText(notes, text);
    // Before Layout, which gives the notes room only when the control is visible.
    ShowWindow(notes, text.empty() ? SW_HIDE : SW_SHOW);
    Layout();
}

BoxAnswer StationWindowWin32::ShowBox(const BoxRequest& box) {
    return ShowBoxWin32(window_, box);
}

// Returns at once and gives no answer back. The request is copied into the thread, so the caller's
// may go out of scope, and with no owner window the box doesn't disable the station window.
void StationWindowWin32::ShowBoxBeside(const BoxRequest& box) {
    // A box of its own on a thread of its own, so that the window and the bays go on.
    std::thread([box] { ShowBoxWin32(nullptr, box); }).detach();
}

std::optional<std::string> StationWindowWin32::ChooseFile(const FileRequest& request) {
    return ChooseFileWin32(window_, request);
}

// Queues work from any thread and wakes the window only when the queue was empty. Three calls
// before the window looks make one message: the first posts it, and the other two find the queue
// filled and rely on it.
void StationWindowWin32::Post(std::function<void()> work) {
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        first = posted_.empty();
        posted_.push_back(std::move(work));
    }
    if (first && window_ != nullptr) {
        PostMessageW(window_, WM_RUN_POSTED, 0, 0);
    }
}

// Runs the work in the order it was posted. The queue is swapped out under the lock and run
// without it, so a step may itself call Post without deadlock; what it adds finds an empty queue
// and gets a new message.
void StationWindowWin32::RunPosted() {
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        work.swap(posted_);
    }
    for (const std::function<void()>& step : work) {
        step();
    }
}

void StationWindowWin32::CloseWindow() {
    if (window_ != nullptr) {
        PostMessageW(window_, WM_CLOSE, 0, 0);
    }
}

void StationWindowWin32::Close() {
    if (!logic_.RequestClose()) {
        return;  // once every bay has stopped, CloseWindow closes it
    }
    RunPosted();
    DestroyWindow(window_);
}

}  // namespace stb
