// Message boxes and task dialogs, each opened centred on the window it belongs to.
#include "ui/win32/message_boxes_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "common/windows_text.h"
#include "ui/wizard/box_details.h"

namespace stb {
namespace {

UINT BoxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Stop:
            return MB_ICONHAND;
        case MessageIcon::Exclamation:
            return MB_ICONEXCLAMATION;
        case MessageIcon::Question:
            return MB_ICONQUESTION;
        case MessageIcon::None:
            break;
    }
    return 0;
}

const wchar_t* TaskDialogIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Stop:
            return TD_ERROR_ICON;
        case MessageIcon::Exclamation:
            return TD_WARNING_ICON;
        case MessageIcon::Question:
            return IDI_QUESTION;
        case MessageIcon::None:
            break;
    }
    return nullptr;
}

BoxAnswer AnswerOf(int pressed) {
    switch (pressed) {
        case IDYES:
            return BoxAnswer::Yes;
        case IDNO:
            return BoxAnswer::No;
        default:
            return BoxAnswer::Ok;
    }
}

// The window a box opens centred on: its owner's top-level window (a page's sheet), or for a box
// of its own the program's window in front; none, where the system's own place stands.
HWND CentreReference(HWND owner) {
    if (owner != nullptr) {
        return GetAncestor(owner, GA_ROOT);
    }
    HWND front = GetForegroundWindow();
    DWORD process = 0;
    GetWindowThreadProcessId(front, &process);
    return front != nullptr && process == GetCurrentProcessId() ? front : nullptr;
}

// Moves box to the middle of reference, kept inside the work area of reference's monitor.
void CentreOver(HWND box, HWND reference) {
    RECT outer{};
    RECT own{};
    if (reference == nullptr || !GetWindowRect(reference, &outer) || !GetWindowRect(box, &own)) {
        return;
    }
    const LONG width = own.right - own.left;
    const LONG height = own.bottom - own.top;
    LONG x = outer.left + (outer.right - outer.left - width) / 2;
    LONG y = outer.top + (outer.bottom - outer.top - height) / 2;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(reference, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        x = std::clamp(x, work.left, std::max(work.left, work.right - width));
        y = std::clamp(y, work.top, std::max(work.top, work.bottom - height));
    }
    SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// MessageBoxW places its box itself: a hook on the thread moves the box as it is activated, the
// first window activated once the hook is set, and then takes itself off.
thread_local HHOOK boxOpeningHook = nullptr;
thread_local HWND boxReference = nullptr;

LRESULT CALLBACK OnBoxOpening(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && boxOpeningHook != nullptr) {
        CentreOver(reinterpret_cast<HWND>(wParam), boxReference);
        UnhookWindowsHookEx(boxOpeningHook);
        boxOpeningHook = nullptr;
        return 0;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

int CentredMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                      UINT type) {
    boxReference = CentreReference(owner);
    boxOpeningHook = SetWindowsHookExW(WH_CBT, OnBoxOpening, nullptr, GetCurrentThreadId());
    const int pressed = MessageBoxW(owner, text.c_str(), caption.c_str(), type);
    if (boxOpeningHook != nullptr) {
        UnhookWindowsHookEx(boxOpeningHook);
        boxOpeningHook = nullptr;
    }
    return pressed;
}

// A task dialog is moved once it exists; the window to centre on comes as the callback's data.
HRESULT CALLBACK OnTaskDialogEvent(HWND dialog, UINT event, WPARAM /*wParam*/, LPARAM /*lParam*/,
                                   LONG_PTR reference) {
    if (event == TDN_CREATED) {
        CentreOver(dialog, reinterpret_cast<HWND>(reference));
    }
    return S_OK;
}

using TaskDialogIndirectCall = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// The task dialog lives only in the common controls of version 6, which the program's manifest
// asks for; it is looked up so that the program still starts where that version is missing.
TaskDialogIndirectCall FindTaskDialog() {
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    if (controls == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<TaskDialogIndirectCall>(
        reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
}

bool ShowTaskDialog(HWND owner, const BoxRequest& box, BoxAnswer& answer) {
    const TaskDialogIndirectCall taskDialog = FindTaskDialog();
    if (taskDialog == nullptr) {
        return false;
    }
    const std::wstring caption = WideFromUtf8(box.caption);
    const std::wstring text = WideFromUtf8(box.text);
    const std::wstring details = WideFromUtf8(KeepQuotesWhole(box.details));
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_EXPAND_FOOTER_AREA;
    config.dwCommonButtons =
        box.buttons == BoxButtons::YesNo ? TDCBF_YES_BUTTON | TDCBF_NO_BUTTON : TDCBF_OK_BUTTON;
    config.nDefaultButton = box.buttons == BoxButtons::YesNo ? IDYES : IDOK;
    config.pszWindowTitle = caption.c_str();
    config.pszMainIcon = TaskDialogIcon(box.icon);
    if (box.icon == MessageIcon::Question) {
        // The question mark is no task dialog icon of its own: the system's icon stands in.
        config.dwFlags |= TDF_USE_HICON_MAIN;
        config.hMainIcon = LoadIconW(nullptr, IDI_QUESTION);
    }
    config.pszContent = text.c_str();
    config.pszExpandedInformation = details.c_str();
    // One word, so that the control beside the buttons never wraps it.
    config.pszCollapsedControlText = L"Details";
    config.pszExpandedControlText = L"Details";
    config.pfCallback = OnTaskDialogEvent;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(CentreReference(owner));
    int pressed = 0;
    if (FAILED(taskDialog(&config, &pressed, nullptr, nullptr))) {
        return false;
    }
    answer = AnswerOf(pressed);
    return true;
}

}  // namespace

BoxAnswer ShowBoxWin32(HWND owner, const BoxRequest& box) {
    BoxAnswer answer = BoxAnswer::Ok;
    if (!box.details.empty() && ShowTaskDialog(owner, box, answer)) {
        return answer;
    }
    // Without a task dialog the reason follows the fixed text, a blank line between.
    const std::string text =
        box.details.empty() ? box.text : box.text + "\n\n" + KeepQuotesWhole(box.details);
    const UINT buttons = box.buttons == BoxButtons::YesNo ? MB_YESNO : MB_OK;
    return AnswerOf(CentredMessageBox(owner, WideFromUtf8(text), WideFromUtf8(box.caption),
                                      buttons | BoxIcon(box.icon)));
}

}  // namespace stb
