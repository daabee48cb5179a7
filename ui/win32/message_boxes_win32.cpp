// Message boxes and task dialogs.
#include "ui/win32/message_boxes_win32.h"

#include <commctrl.h>

#include <string>

#include "common/windows_text.h"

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
    const std::wstring details = WideFromUtf8(box.details);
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
    const std::string text = box.details.empty() ? box.text : box.text + "\n\n" + box.details;
    const UINT buttons = box.buttons == BoxButtons::YesNo ? MB_YESNO : MB_OK;
    return AnswerOf(MessageBoxW(owner, WideFromUtf8(text).c_str(),
                                WideFromUtf8(box.caption).c_str(), buttons | BoxIcon(box.icon)));
}

}  // namespace stb
