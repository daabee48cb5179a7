// What the window logics (the wizard's and the station window's) ask of a face for the person:
// a message box as it must look, and the Open or Save As dialog. Each face carries them out the
// same way for both windows.
#pragma once

#include <string>

#include "common/user_prompt.h"

namespace stb {

enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

// A message box as it must look; the logic has already chosen its caption and icon.
struct BoxRequest {
    MessageOwner owner = MessageOwner::Application;  // the page, the sheet or the program
    std::string caption;
    std::string text;
    MessageIcon icon = MessageIcon::None;
    BoxButtons buttons = BoxButtons::Ok;  // Yes/No boxes default to Yes
    std::string details;                  // behind a "details" button; empty: none
};

// The Open or Save As dialog of Browse.
struct FileRequest {
    bool save = false;
    std::string caption;
    // "Binary Files(*.abs)": the description, with the pattern in its parentheses.
    std::string filter;
    std::string defaultSuffix;  // added to a name typed without an extension ("abs")
    std::string startFolder;    // empty: the toolkit's choice
};

}  // namespace stb
