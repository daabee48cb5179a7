// GetOpenFileNameW and GetSaveFileNameW.
#include "ui/win32/file_dialog_win32.h"

#include <commdlg.h>

#include <vector>

#include "common/windows_text.h"

namespace stb {
namespace {

constexpr DWORD LONGEST_PATH = 32768;  // characters, as long as a Windows path may be

// "Binary Files(*.abs)" becomes the dialog's pair: the description, then the pattern that its
// parentheses hold, each ended by a null and the list by another.
std::wstring FilterPairs(const std::string& filter) {
    const std::size_t open = filter.rfind('(');
    const std::size_t close = filter.rfind(')');
    const std::string pattern =
        open != std::string::npos && close != std::string::npos && close > open + 1
            ? filter.substr(open + 1, close - open - 1)
            : std::string("*.*");
    std::wstring pairs = WideFromUtf8(filter);
    pairs.push_back(L'\0');
    pairs += WideFromUtf8(pattern);
    pairs.push_back(L'\0');
    return pairs;  // the string's own null ends the list
}

}  // namespace

std::optional<std::string> ChooseFileWin32(HWND owner, const FileRequest& request) {
    const std::wstring filter = FilterPairs(request.filter);
    const std::wstring caption = WideFromUtf8(request.caption);
    const std::wstring suffix = WideFromUtf8(request.defaultSuffix);
    const std::wstring folder = WideFromUtf8(request.startFolder);
    std::vector<wchar_t> path(LONGEST_PATH, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = caption.empty() ? nullptr : caption.c_str();
    dialog.lpstrDefExt = suffix.empty() ? nullptr : suffix.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                   (request.save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL chosen = request.save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!chosen) {
        return std::nullopt;
    }
    return Utf8FromWide(path.data());
}

}  // namespace stb
