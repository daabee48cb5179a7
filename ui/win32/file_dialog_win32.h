// Browse's Open and Save As dialogs on Windows.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "ui/wizard/window_requests.h"

namespace stb {

// The chosen file's full path, or nothing when the person cancelled.
std::optional<std::string> ChooseFileWin32(HWND owner, const FileRequest& request);

}  // namespace stb
