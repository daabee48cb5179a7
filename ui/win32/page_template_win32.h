// A page's dialog template in memory, built from its table: each control's class, style, id,
// text (UTF-16) and position in dialog units, and the dialog font, so that Windows lays the
// page out from the very numbers the table gives.
#pragma once

#include <windows.h>

#include <vector>

#include "ui/wizard/dialog_templates.h"

namespace stb {

// The dialog font of every page: "MS Sans Serif" at 10 points, as the templates are written for.
inline constexpr const wchar_t* DIALOG_FONT_FACE = L"MS Sans Serif";
inline constexpr WORD DIALOG_FONT_POINTS = 10;

// The template's words (a DLGTEMPLATE and its items, each item on a DWORD boundary); the
// vector's data is what CreateDialogIndirect and a property page's pResource take.
std::vector<WORD> BuildPageTemplate(const DialogTemplate& page);

// The window class a control of this kind is made of.
const wchar_t* ControlClass(ControlKind kind);

}  // namespace stb
