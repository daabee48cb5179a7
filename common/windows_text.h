// Texts at the edge of Windows' wide calls: UTF-8 to and from UTF-16, and the system's words for
// an error code. Only the Windows build has it; every text inside the system is UTF-8.
#pragma once

#include <string>

namespace stb {

// Invalid UTF-8 becomes U+FFFD, so a name is never cut short.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

// What the system says of error code (a GetLastError value), without its closing full stop.
std::string SystemErrorText(unsigned long error);

}  // namespace stb
