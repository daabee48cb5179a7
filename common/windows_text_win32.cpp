// UTF-8 and UTF-16 through the platform's own converters, and its error messages.
#include <windows.h>

#include <climits>

#include "common/windows_text.h"

namespace stb {

// Both converters call the platform twice: once without a buffer to learn the length, then into a
// string of just that size. SystemErrorText fetches the wide message and passes it through
// Utf8FromWide.
std::wstring WideFromUtf8(const std::string& text) {
    // The platform takes the size as an int and reports a zero size as an error, so both cases
    // give an empty string here.
    if (text.empty() || text.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8FromWide(const std::wstring& text) {
    if (text.empty() || text.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::string SystemErrorText(unsigned long error) {
    wchar_t text[512] = {};
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, text, sizeof text / sizeof text[0], nullptr);
    std::string message = Utf8FromWide(std::wstring(text, length));
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    // A code the system has no text for leaves the message empty, and its number is shown instead.
    return message.empty() ? "system error " + std::to_string(error) : message;
}

}  // namespace stb
