// The Win32 face's sheet, pages, controls, timers and posted work.
#include "ui/win32/wizard_face_win32.h"

#include <commctrl.h>
#include <prsht.h>

#include <algorithm>

#include "common/windows_text.h"
#include "ui/win32/file_dialog_win32.h"
#include "ui/win32/last_folder_win32.h"
#include "ui/win32/message_boxes_win32.h"
#include "ui/win32/page_template_win32.h"
#include "ui/win32/side_picture_bitmap_win32.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {
namespace {

// Work posted to the window thread is waiting.
constexpr UINT WM_POSTED_WORK = WM_APP + 1;
// SetWindowSubclass and RemoveWindowSubclass recognise a subclass by its procedure and this number
// together, so attaching and removing must pass the same value.
constexpr UINT_PTR SHEET_SUBCLASS = 1;
// The logic's timers, numbered above any the sheet's own window might use.
constexpr UINT_PTR FIRST_TIMER = 0x5700;
// Room beside an item's text in a drop-down list, in pixels.
constexpr int LIST_TEXT_MARGIN = 2;
// Added to a measured text's width when the open list is sized: a text of 230 pixels asks for 254.
constexpr int LIST_SCROLL_ROOM = 24;

// The reported length leaves out the terminating null, so the buffer has one character more and is
// then cut to what was really copied. A text of 4 characters uses a buffer of 5 and ends at 4; an
// empty or failed read gives an empty string.
std::string WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return Utf8FromWide(text);
}

std::wstring ListItemText(HWND list, int item) {
    const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(item), 0);
    // CB_ERR is -1 and comes back for an index outside the list. It must be caught before the cast
    // to size_t below, where -1 plus 1 would make an empty buffer for the copy.
    if (length == CB_ERR) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(item),
                                        reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied == CB_ERR ? 0 : static_cast<std::size_t>(copied));
    return text;
}

// The height of a drop-down list's items and closed box: the dialog font's line and a margin.
int ListItemHeight(HWND page) {
    HDC dc = GetDC(page);
    // A fresh DC carries the system font, so the dialog's own is selected before measuring. The
    // previous font goes back in before the DC is released.
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(page, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(page, dc);
    return metrics.tmHeight + LIST_TEXT_MARGIN;
}

// BN_CLICKED is 0, the same number as STN_CLICKED of a static control, so the notification code
// alone does not prove that a button was clicked. OnPageMessage asks for the kind as well.
bool IsClickable(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::RadioButton ||
           kind == ControlKind::CheckBox;
}

}  // namespace

// The logic receives a reference to this face and is built last, when the other members exist. The
// layouts stand in the order of the WizardPage values, since the index becomes the page's id and
// PageOf looks pages up by it.
Win32WizardFace::Win32WizardFace(HINSTANCE instance)
    : instance_(instance), nextTimer_(FIRST_TIMER), logic_(*this) {
    const DialogTemplate* layouts[] = {&SetupPageTemplate(), &TransferPageTemplate(),
                                       &BurnPageTemplate()};
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        pages_[i].face = this;
        pages_[i].id = static_cast<WizardPage>(i);
        pages_[i].layout = layouts[i];
        // The face keeps the template bytes because Run hands the sheet a pointer into them, and
        // they must stay in place while the sheet can still create pages.
        pages_[i].dialogTemplate = BuildPageTemplate(*layouts[i]);
    }
}

// The picture controls do not own the bitmaps that SetPicture gave them, so the last one kept for
// each resource is deleted here.
Win32WizardFace::~Win32WizardFace() {
    for (Page& page : pages_) {
        for (const auto& [resource, bitmap] : page.pictures) {
            DeleteObject(bitmap);
        }
    }
}

// The headers, the page array and the caption are locals that the sheet reads through pointers.
// That holds because PropertySheetW is modal here and returns after the sheet has closed.
void Win32WizardFace::Run() {
    std::array<PROPSHEETPAGEW, 3> sheetPages{};
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        PROPSHEETPAGEW& sheetPage = sheetPages[i];
        sheetPage.dwSize = sizeof(sheetPage);
        // With this flag pResource is read as a pointer to a template in memory instead of a
        // resource name.
        sheetPage.dwFlags = PSP_DLGINDIRECT;
        sheetPage.hInstance = instance_;
        sheetPage.pResource = reinterpret_cast<LPCDLGTEMPLATE>(pages_[i].dialogTemplate.data());
        sheetPage.pfnDlgProc = &Win32WizardFace::PageProc;
        // The way back from a window to its Page: PageProc reads this value in WM_INITDIALOG. The
        // address stays good because pages_ is a fixed array in a face that cannot be copied.
        sheetPage.lParam = reinterpret_cast<LPARAM>(&pages_[i]);
    }
    const std::wstring caption = WideFromUtf8(SHEET_CAPTION);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    // A wizard whose Finish button is always there beside Next.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_WIZARDHASFINISH;
    header.hInstance = instance_;
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(sheetPages.size());
    header.nStartPage = static_cast<UINT>(WizardPage::Setup);
    header.ppsp = sheetPages.data();
    PropertySheetW(&header);
}

// --- Pages.

INT_PTR CALLBACK Win32WizardFace::PageProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* page = reinterpret_cast<Page*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
        // Stored before OnPageCreated, because the work done there can send messages back to this
        // procedure, and those find their page through DWLP_USER.
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
        page->face->OnPageCreated(*page, window);
        return TRUE;
    }
    if (message == WM_MEASUREITEM) {
        // Asked while the page's controls are made, before the page knows its face.
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        item.itemHeight = static_cast<UINT>(ListItemHeight(window));
        return TRUE;
    }
    // Still null for messages that come before WM_INITDIALOG; FALSE leaves them to the dialog's
    // default handling.
    auto* page = reinterpret_cast<Page*>(GetWindowLongPtrW(window, DWLP_USER));
    return page == nullptr ? FALSE : page->face->OnPageMessage(*page, message, wParam, lParam);
}

void Win32WizardFace::OnPageCreated(Page& page, HWND window) {
    // Set before anything else, since Control finds no control while the page's window is null.
    // The logic's OnInitDialog comes last, when controls, pictures and sheet are all reachable.
    page.window = window;
    // A dialog's controls are its children in the order of its template.
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // Position matters here: controls[i] belongs to layout->controls[i], which lets SetPicture
        // reach a picture control without using its id.
        page.controls.push_back(child);
    }
    for (const ControlTemplate& control : page.layout->controls) {
        if (control.kind == ControlKind::Picture) {
            SetPicture(page.id, control.picture, ReceiverLight::Stage);
        }
    }
    // The first page to be created brings the sheet's window with it; pages created later find it
    // already attached.
    if (sheet_.load() == nullptr) {
        AttachSheet(GetParent(window));
    }
    logic_.Page(page.id).OnInitDialog();
}

INT_PTR Win32WizardFace::OnPageMessage(Page& page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NOTIFY: {
            const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
            // A dialog procedure's return value says only that the message was handled. The answer
            // the sheet acts on travels in DWLP_MSGRESULT, so it is set first and TRUE is
            // returned.
            SetWindowLongPtrW(page.window, DWLP_MSGRESULT, OnPageNotify(page, header.code));
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const ControlTemplate* control = TemplateOf(page.id, id);
            if (control == nullptr || id == IDC_NONE) {
                return FALSE;
            }
            if (HIWORD(wParam) == BN_CLICKED && IsClickable(control->kind)) {
                logic_.Page(page.id).OnClicked(id);
                return TRUE;
            }
            if (HIWORD(wParam) == CBN_DROPDOWN && control->kind == ControlKind::DropDownList) {
                logic_.Page(page.id).OnListOpening(id);
                return TRUE;
            }
            return FALSE;
        }
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item.CtlType != ODT_COMBOBOX) {
                return FALSE;
            }
            DrawListItem(page, item);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// The meaning of the answer depends on the code: for Next and Back, -1 keeps the page and 0 moves
// on; for Finish and Cancel, TRUE keeps the sheet open and FALSE lets it close.
LONG_PTR Win32WizardFace::OnPageNotify(Page& page, UINT code) {
    PageHandlers& handlers = logic_.Page(page.id);
    switch (code) {
        case PSN_SETACTIVE:
            // A width of 0 means the pages have not been measured yet. The first activation
            // measures them and grows the sheet, so the sheet does not grow again on later page
            // changes.
            if (pageSize_.cx == 0) {
                FitSheetToPages(page.window);
            }
            FitPage(page);
            handlers.OnSetActive();
            if (!sheetCreated_) {
                // Set before the call, so that a page change made inside OnSheetCreated, which
                // comes back through this case, does not announce the sheet a second time.
                sheetCreated_ = true;
                logic_.OnSheetCreated();
            }
            return 0;
        case PSN_WIZNEXT:
            return handlers.OnWizardNext() == PAGE_STAY ? -1 : 0;
        case PSN_WIZBACK:
            return handlers.OnWizardBack() == PAGE_STAY ? -1 : 0;
        case PSN_WIZFINISH:
            // EndWizard sets closing_ before it presses the button, so the notification that
            // follows is let through without asking the page or telling the logic again.
            if (closing_) {
                return FALSE;
            }
            if (!handlers.OnWizardFinish()) {
                return TRUE;  // the sheet stays
            }
            // Set before the logic hears of the closing, so that calls it makes from there to
            // EndWizard or SetActivePage do nothing.
            closing_ = true;
            logic_.OnClosing();
            return FALSE;
        case PSN_QUERYCANCEL:
            if (closing_) {
                return FALSE;
            }
            // Escape and the window's close ask too: while Cancel is off, nothing closes.
            if (!ButtonEnabled(WizardButton::Cancel)) {
                return TRUE;
            }
            CloseAsCancelled();
            return FALSE;
        default:
            return 0;
    }
}

// Width and height are maximised separately, so the result may match no single page: templates of
// 300 by 200 and 280 by 220 units give 300 by 220. The sheet then grows by whatever its page area
// lacks.
void Win32WizardFace::FitSheetToPages(HWND page) {
    HWND sheet = sheet_.load();
    RECT needed{0, 0, 0, 0};
    for (const Page& each : pages_) {
        needed.right = std::max<LONG>(needed.right, each.layout->widthDu);
        needed.bottom = std::max<LONG>(needed.bottom, each.layout->heightDu);
    }
    // Every page has the same dialog font, so one page's units serve for all.
    MapDialogRect(page, &needed);
    // Recorded even if there is no sheet to resize, because FitPage takes its size from here.
    pageSize_ = {needed.right, needed.bottom};
    if (sheet == nullptr) {
        return;
    }
    RECT current{};  // the page area, in the sheet's client pixels
    GetWindowRect(page, &current);
    // A RECT is passed as its two corner points, hence the count of 2.
    MapWindowPoints(HWND_DESKTOP, sheet, reinterpret_cast<POINT*>(&current), 2);
    // Growth is never negative: a page area 400 pixels wide that needs 460 gives dx 60, and one
    // that needs 380 gives 0, so a sheet already large enough keeps its size.
    const int dx = std::max<LONG>(0, pageSize_.cx - (current.right - current.left));
    const int dy = std::max<LONG>(0, pageSize_.cy - (current.bottom - current.top));
    if (dx == 0 && dy == 0) {
        return;
    }
    for (HWND child = GetWindow(sheet, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // The pages are children of the sheet too. FitPage sizes them on activation, so they must
        // not be moved with the buttons.
        if (std::any_of(pages_.begin(), pages_.end(),
                        [child](const Page& each) { return each.window == child; })) {
            continue;
        }
        RECT area{};
        GetWindowRect(child, &area);
        MapWindowPoints(HWND_DESKTOP, sheet, reinterpret_cast<POINT*>(&area), 2);
        // Controls below the page area move down; the buttons also keep to the right edge, and
        // the line above them spans the new width.
        if (area.top < current.bottom) {
            // Whatever starts above the bottom edge of the page area stays where it is.
            continue;
        }
        // The dividing line is told from a button by its height of at most 2 pixels. With dx 60, a
        // line from 0 to 400 then reaches 460, while a button at 300 moves to 360 and keeps its
        // width.
        const bool line = (area.bottom - area.top) <= 2;
        SetWindowPos(child, nullptr, line ? area.left : area.left + dx, area.top + dy,
                     line ? area.right - area.left + dx : area.right - area.left,
                     area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT frame{};
    GetWindowRect(sheet, &frame);
    // The outer frame grows by the same dx and dy as the contents, so its borders and title bar
    // need no reckoning.
    SetWindowPos(sheet, nullptr, 0, 0, frame.right - frame.left + dx, frame.bottom - frame.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Repeated at each activation because the pages are separate windows, created at different times,
// and the sheet gives them a size of its own. The position is left to the sheet.
void Win32WizardFace::FitPage(const Page& page) const {
    SetWindowPos(page.window, nullptr, 0, 0, pageSize_.cx, pageSize_.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WizardFace::CloseAsCancelled() {
    // Set first, so that an EndWizard or SetActivePage called from a page's OnCancel does nothing
    // while the sheet is already closing.
    closing_ = true;
    for (const Page& page : pages_) {
        // A page that has never been shown has no window and was never initialised, so it is not
        // told of the cancel.
        if (page.window != nullptr) {
            logic_.Page(page.id).OnCancel();
        }
    }
    logic_.OnClosing();
}

// Called for the rows of the open list and for the closed box alike; ODS_COMBOBOXEDIT marks the
// latter. The background is painted first because the text is drawn transparently over it.
void Win32WizardFace::DrawListItem(Page& page, const DRAWITEMSTRUCT& item) {
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // With nothing selected the closed box is drawn with item number -1: it gets its background
    // and no text.
    if (static_cast<int>(item.itemID) < 0) {
        return;
    }
    std::wstring text = ListItemText(item.hwndItem, static_cast<int>(item.itemID));
    // The closed box shows the item's shorter text where it has one.
    const auto closed = page.closedTexts.find(static_cast<int>(item.CtlID));
    // closedTexts is filled in the order in which SetListItems adds the items, so the item number
    // is also its index. A list with no entry, or an item whose closed text is empty, keeps its
    // full text.
    if ((item.itemState & ODS_COMBOBOXEDIT) != 0 && closed != page.closedTexts.end() &&
        item.itemID < closed->second.size() && !closed->second[item.itemID].empty()) {
        text = WideFromUtf8(closed->second[item.itemID]);
    }
    SetBkMode(item.hDC, TRANSPARENT);
    // Disabled is tested first, so a greyed list keeps grey text even on its selected item.
    SetTextColor(item.hDC, GetSysColor(!IsWindowEnabled(item.hwndItem) ? COLOR_GRAYTEXT
                                       : selected                      ? COLOR_HIGHLIGHTTEXT
                                                                       : COLOR_WINDOWTEXT));
    RECT area = item.rcItem;
    area.left += LIST_TEXT_MARGIN;
    // DT_NOPREFIX draws an ampersand as it stands instead of underlining the next letter; a text
    // too long for the box ends in an ellipsis.
    DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &area,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if ((item.itemState & ODS_FOCUS) != 0) {
        DrawFocusRect(item.hDC, &item.rcItem);
    }
}

const ControlTemplate* Win32WizardFace::TemplateOf(WizardPage page, int id) const {
    for (const ControlTemplate& control : PageOf(page).layout->controls) {
        if (control.id == id) {
            return &control;
        }
    }
    return nullptr;
}

// A page has no window until it is first shown. Until then the setters built on this do nothing
// and remember nothing, and the getters answer with empty text, false or -1; values for a page are
// therefore set from its OnInitDialog onwards.
HWND Win32WizardFace::Control(WizardPage page, int id) const {
    const Page& shown = PageOf(page);
    return shown.window == nullptr || id == IDC_NONE ? nullptr : GetDlgItem(shown.window, id);
}

// The WizardButton values serve directly as the control ids of the sheet's own buttons, so they
// must stay equal to those ids.
HWND Win32WizardFace::Button(WizardButton button) const {
    HWND sheet = sheet_.load();
    return sheet == nullptr ? nullptr : GetDlgItem(sheet, static_cast<int>(button));
}

// --- Controls.

void Win32WizardFace::SetText(WizardPage page, int id, const std::string& text) {
    HWND control = Control(page, id);
    if (control == nullptr) {
        return;
    }
    SetWindowTextW(control, WideFromUtf8(text).c_str());
    // An edit shows the end of a long path, where the file's own name is.
    const ControlTemplate* layout = TemplateOf(page, id);
    if (layout != nullptr && layout->kind == ControlKind::Edit) {
        const auto end = static_cast<WPARAM>(GetWindowTextLengthW(control));
        // Equal start and end select nothing and put the caret there: a text of 40 characters gets
        // 40 and 40.
        SendMessageW(control, EM_SETSEL, end, static_cast<LPARAM>(end));
    }
}

std::string Win32WizardFace::Text(WizardPage page, int id) const {
    HWND control = Control(page, id);
    if (control == nullptr) {
        return {};
    }
    const ControlTemplate* layout = TemplateOf(page, id);
    if (layout != nullptr && layout->kind == ControlKind::DropDownList) {
        const auto item = static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
        // Gives the item's full text, even while the closed box shows the shorter one.
        return item == CB_ERR ? std::string{} : Utf8FromWide(ListItemText(control, item));
    }
    return WindowText(control);
}

void Win32WizardFace::Show(WizardPage page, int id, bool shown) {
    if (HWND control = Control(page, id)) {
        // SW_SHOWNA makes the control visible without activating it.
        ShowWindow(control, shown ? SW_SHOWNA : SW_HIDE);
    }
}

bool Win32WizardFace::Shown(WizardPage page, int id) const {
    HWND control = Control(page, id);
    // Reads the control's own style bit. IsWindowVisible would also ask about its parents and
    // answer no for every control of a page that is not the current one.
    return control != nullptr && (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Win32WizardFace::Enable(WizardPage page, int id, bool enabled) {
    if (HWND control = Control(page, id)) {
        EnableWindow(control, enabled ? TRUE : FALSE);
    }
}

void Win32WizardFace::Check(WizardPage page, int id, bool checked) {
    if (HWND control = Control(page, id)) {
        SendMessageW(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

bool Win32WizardFace::Checked(WizardPage page, int id) const {
    HWND control = Control(page, id);
    return control != nullptr && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Replaces the whole list and leaves nothing selected, so a caller that wants a selection calls
// SelectItem afterwards.
void Win32WizardFace::SetListItems(WizardPage page, int id, const std::vector<ListItem>& items) {
    HWND list = Control(page, id);
    if (list == nullptr) {
        return;
    }
    std::vector<std::string>& closedTexts = PageOf(page).closedTexts[id];
    // Cleared together with the control's items: DrawListItem indexes both by the same item
    // number, so they must change together.
    closedTexts.clear();
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    HDC dc = GetDC(list);
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
    RECT box{};
    GetWindowRect(list, &box);
    // Starts from the closed box's width, so the open list is never narrower than the box. With a
    // box of 200 pixels and a longest text of 230, the result is 254.
    LONG widest = box.right - box.left;
    for (const ListItem& item : items) {
        const std::wstring text = WideFromUtf8(item.text);
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        closedTexts.push_back(item.closedText);
        SIZE extent{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        widest = std::max(widest, extent.cx + LIST_SCROLL_ROOM);
    }
    SelectObject(dc, previous);
    ReleaseDC(list, dc);
    // The open list is wide enough for its longest item.
    SendMessageW(list, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest), 0);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void Win32WizardFace::SelectItem(WizardPage page, int id, int item) {
    HWND list = Control(page, id);
    if (list == nullptr) {
        return;
    }
    const auto count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    // An index outside the list clears the selection: with 3 items, 0 to 2 select and 3 or -1
    // select nothing.
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(item >= 0 && item < count ? item : -1), 0);
}

int Win32WizardFace::SelectedItem(WizardPage page, int id) const {
    HWND list = Control(page, id);
    if (list == nullptr) {
        return -1;
    }
    const auto item = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
    return item == CB_ERR ? -1 : item;
}

void Win32WizardFace::SetBarRange(WizardPage page, int id, int low, int high) {
    if (HWND bar = Control(page, id)) {
        // The 32-bit message takes full int limits; the older PBM_SETRANGE packs both into 16 bits
        // each.
        SendMessageW(bar, PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
    }
}

void Win32WizardFace::SetBarPosition(WizardPage page, int id, int position) {
    HWND bar = Control(page, id);
    if (bar == nullptr) {
        return;
    }
    PBRANGE range{};
    // The structure receives both limits; the FALSE merely chooses which of them the message
    // returns. In a range of 0 to 100, a position of 130 is then set as 100.
    SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    SendMessageW(bar, PBM_SETPOS,
                 static_cast<WPARAM>(std::clamp(position, range.iLow, range.iHigh)), 0);
}

void Win32WizardFace::SetPicture(WizardPage page, int resource, ReceiverLight light) {
    Page& shown = PageOf(page);
    // Walks the template and the window handles side by side and stops at the first picture
    // control with this resource. Both bounds are checked because the handles are empty until the
    // page exists.
    for (std::size_t i = 0; i < shown.layout->controls.size() && i < shown.controls.size(); ++i) {
        const ControlTemplate& control = shown.layout->controls[i];
        if (control.kind != ControlKind::Picture || control.picture != resource) {
            continue;
        }
        HBITMAP bitmap = SidePictureBitmap(resource, light);
        // If no bitmap could be had, the control goes on showing the one it has.
        if (bitmap == nullptr) {
            return;
        }
        SendMessageW(shown.controls[i], STM_SETIMAGE, IMAGE_BITMAP,
                     reinterpret_cast<LPARAM>(bitmap));
        // The control keeps no bitmap of its own: the one it showed before is ours to delete.
        HBITMAP& kept = shown.pictures[resource];
        // Deleted after the control has been given the new bitmap, so that it never refers to a
        // deleted one. On the first call the map entry is new and null.
        if (kept != nullptr) {
            DeleteObject(kept);
        }
        kept = bitmap;
        return;
    }
}

// --- The sheet.

void Win32WizardFace::AttachSheet(HWND sheet) {
    // The face travels as the subclass's reference data, which SheetProc gets back as self with
    // every message.
    SetWindowSubclass(sheet, &Win32WizardFace::SheetProc, SHEET_SUBCLASS,
                      reinterpret_cast<DWORD_PTR>(this));
    // Timers started before the sheet existed were only recorded. Their time is counted from here,
    // not from the StartTimer call.
    for (const auto& [id, timer] : timers_) {
        SetTimer(sheet, id, timer.ms, nullptr);
    }
    // A hold begun before the sheet existed found no window to disable; it takes effect now.
    if (holds_ > 0) {
        EnableWindow(sheet, FALSE);
    }
    // Stored before the queue is checked, while Post queues its work before it reads sheet_. Work
    // from another thread at this moment is therefore seen by the check below, or its Post sees
    // the sheet, or both; a surplus message finds an empty queue and does nothing.
    sheet_.store(sheet);
    // Work posted before the sheet was there.
    const std::lock_guard<std::mutex> lock(postedLock_);
    if (!posted_.empty()) {
        PostMessageW(sheet, WM_POSTED_WORK, 0, 0);
    }
}

LRESULT CALLBACK Win32WizardFace::SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR self) {
    auto& face = *reinterpret_cast<Win32WizardFace*>(self);
    switch (message) {
        case WM_POSTED_WORK:
            face.RunPosted();
            return 0;
        case WM_TIMER:
            // Other timers belong to the sheet and pass on to it. So does a message of our own
            // that was already queued when its timer was cancelled, since KillTimer does not take
            // it out of the queue.
            if (face.timers_.contains(wParam)) {
                face.RunTimer(wParam);
                return 0;
            }
            break;
        case WM_SETTEXT:
            // The sheet shows the current page's caption as its title on every page change: the
            // wizard's own title stays.
            if (!face.title_.empty()) {
                return DefSubclassProc(window, message, wParam,
                                       reinterpret_cast<LPARAM>(face.title_.c_str()));
            }
            break;
        case WM_NCDESTROY:
            // Cleared before the window is gone, so later calls find no sheet instead of a dead
            // handle. The message still goes on to the default procedure after the subclass is
            // removed.
            face.sheet_.store(nullptr);
            RemoveWindowSubclass(window, &Win32WizardFace::SheetProc, SHEET_SUBCLASS);
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

void Win32WizardFace::SetWindowTitle(const std::string& title) {
    // Must come before SetWindowTextW: SheetProc replaces the text of WM_SETTEXT with title_, so
    // the old title would be shown again if it were still there.
    title_ = WideFromUtf8(title);
    if (HWND sheet = sheet_.load()) {
        SetWindowTextW(sheet, title_.c_str());
    }
}

void Win32WizardFace::SetButtonText(WizardButton button, const std::string& text) {
    if (HWND control = Button(button)) {
        SetWindowTextW(control, WideFromUtf8(text).c_str());
    }
}

void Win32WizardFace::EnableButton(WizardButton button, bool enabled) {
    if (HWND control = Button(button)) {
        EnableWindow(control, enabled ? TRUE : FALSE);
    }
}

bool Win32WizardFace::ButtonEnabled(WizardButton button) const {
    HWND control = Button(button);
    return control != nullptr && IsWindowEnabled(control);
}

void Win32WizardFace::SetActivePage(WizardPage page) {
    HWND sheet = sheet_.load();
    // Asking for the page already shown does nothing, which spares it another round of
    // PSN_SETACTIVE.
    if (sheet == nullptr || closing_ || ActivePage() == page) {
        return;
    }
    // The sheet counts pages in the order Run listed them, which is the order of the WizardPage
    // values.
    PropSheet_SetCurSel(sheet, nullptr, static_cast<int>(page));
}

std::optional<WizardPage> Win32WizardFace::ActivePage() const {
    HWND sheet = sheet_.load();
    HWND current = sheet == nullptr ? nullptr : PropSheet_GetCurrentPageHwnd(sheet);
    for (const Page& page : pages_) {
        // The null test matters: pages not yet created have a null window and would otherwise
        // match when there is no current page.
        if (current != nullptr && page.window == current) {
            return page.id;
        }
    }
    return std::nullopt;
}

void Win32WizardFace::EndWizard(bool accepted) {
    HWND sheet = sheet_.load();
    if (closing_ || sheet == nullptr) {
        return;
    }
    // Marks the end as decided, so the Finish or Cancel notification raised by the button press
    // passes at once: the page's OnWizardFinish or OnCancel is not called on this path, and the
    // logic hears OnClosing just once.
    closing_ = true;
    logic_.OnClosing();
    PropSheet_PressButton(sheet, accepted ? PSBTN_FINISH : PSBTN_CANCEL);
}

// --- Boxes and dialogs.

BoxAnswer Win32WizardFace::ShowBox(const BoxRequest& box) {
    // The sheet is the owner unless the box asks for the page and a page is current.
    HWND owner = sheet_.load();
    if (box.owner == MessageOwner::Page) {
        if (const std::optional<WizardPage> page = ActivePage()) {
            owner = PageOf(*page).window;
        }
    }
    return ShowBoxWin32(owner, box);
}

void Win32WizardFace::ShowBoxBeside(const BoxRequest& box) {
    // A box of its own, owned by no window, so that the sheet goes on taking clicks.
    Post([box] { ShowBoxWin32(nullptr, box); });
}

std::optional<std::string> Win32WizardFace::ChooseFile(const FileRequest& request) {
    return ChooseFileWin32(sheet_.load(), request);
}

std::string Win32WizardFace::LastFolder() const {
    return ReadLastFolder();
}

void Win32WizardFace::KeepLastFolder(const std::string& folder) {
    WriteLastFolder(folder);
}

// --- Time and threads.

TimerId Win32WizardFace::StartTimer(std::uint32_t ms, std::function<void()> due) {
    // Numbers go up and are not used again, so a late message from an old timer cannot set off a
    // newer one.
    const UINT_PTR id = nextTimer_++;
    timers_[id] = Timer{ms, std::move(due)};
    // Without a sheet the timer waits in timers_ until AttachSheet starts it.
    if (HWND sheet = sheet_.load()) {
        SetTimer(sheet, id, ms, nullptr);
    }
    return id;
}

void Win32WizardFace::CancelTimer(TimerId timer) {
    const auto id = static_cast<UINT_PTR>(timer);
    // A timer that has already fired or was cancelled before is no longer in the map, so
    // cancelling it again has no effect.
    if (timers_.erase(id) > 0) {
        if (HWND sheet = sheet_.load()) {
            KillTimer(sheet, id);
        }
    }
}

// Makes the window's repeating timer fire once. SheetProc has already checked that the number is
// in the map, so the search here must succeed.
void Win32WizardFace::RunTimer(UINT_PTR timer) {
    KillTimer(sheet_.load(), timer);
    const auto found = timers_.find(timer);
    std::function<void()> due = std::move(found->second.due);
    // The entry is gone before the work runs, so that the work may start or cancel timers itself
    // without disturbing the function being called.
    timers_.erase(found);
    due();
}

void Win32WizardFace::Post(std::function<void()> work) {
    {
        // The lock covers just the queue, so that a job's thread may post while the window thread
        // drains it. timers_ and holds_ have no lock and belong to the window thread.
        const std::lock_guard<std::mutex> lock(postedLock_);
        posted_.push_back(std::move(work));
    }
    if (HWND sheet = sheet_.load()) {
        PostMessageW(sheet, WM_POSTED_WORK, 0, 0);
    }
}

// Empties the queue in order, including work added meanwhile. One message may thus run several
// pieces, and the messages sent for those then find nothing to do.
void Win32WizardFace::RunPosted() {
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard<std::mutex> lock(postedLock_);
            if (posted_.empty()) {
                return;
            }
            work = std::move(posted_.front());
            posted_.pop_front();
        }
        // Runs with the lock released: the mutex is not recursive, so work that calls Post would
        // otherwise block on its own thread.
        work();
    }
}

void Win32WizardFace::BeginInputHold() {
    // A disabled window takes no clicks, keys or close, and still paints.
    if (holds_++ == 0) {
        if (HWND sheet = sheet_.load()) {
            EnableWindow(sheet, FALSE);
        }
    }
}

void Win32WizardFace::EndInputHold() {
    // An end without a begin is ignored, so the count never goes below 0 and the next hold still
    // disables the sheet.
    if (holds_ > 0 && --holds_ == 0) {
        if (HWND sheet = sheet_.load()) {
            EnableWindow(sheet, TRUE);
        }
    }
}

}  // namespace stb
