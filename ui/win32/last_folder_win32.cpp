// The last folder under HKEY_CURRENT_USER\Software\stbflash\stbflash-wizard.
#include "ui/win32/last_folder_win32.h"

#include <windows.h>

#include "common/windows_text.h"

namespace stb {
namespace {

constexpr const wchar_t* SETTINGS_KEY = L"Software\\stbflash\\stbflash-wizard";
constexpr const wchar_t* LAST_FOLDER_VALUE = L"LastFolder";
constexpr DWORD LONGEST_FOLDER = 32768;  // characters, as long as a Windows path may be

}  // namespace

std::string ReadLastFolder() {
    std::wstring folder(LONGEST_FOLDER, L'\0');
    DWORD bytes = static_cast<DWORD>(folder.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, SETTINGS_KEY, LAST_FOLDER_VALUE, RRF_RT_REG_SZ, nullptr,
                     folder.data(), &bytes) != ERROR_SUCCESS) {
        return {};
    }
    folder.resize(wcsnlen(folder.c_str(), folder.size()));
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (folder.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return {};
    }
    return Utf8FromWide(folder);
}

void WriteLastFolder(const std::string& folder) {
    const std::wstring wide = WideFromUtf8(folder);
    // Not kept is no harm: Browse then opens where the system chooses.
    RegSetKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY, LAST_FOLDER_VALUE, REG_SZ, wide.c_str(),
                    static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

}  // namespace stb
