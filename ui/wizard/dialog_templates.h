// The three page templates (107 setup, 108 transfer, 109 burn) as data: each control's id,
// kind, text, position in dialog units and whether the template shows it.
#pragma once

#include <vector>

#include "ui/wizard/du_rect.h"

namespace stb {

inline constexpr int IDC_NONE = -1;  // a control without an id of its own

enum class ControlKind {
    StaticText,
    Edit,
    PushButton,
    DropDownList,
    Picture,
    GroupBox,
    RadioButton,
    CheckBox,
    ProgressBar,
};

struct ControlTemplate {
    int id = IDC_NONE;
    ControlKind kind = ControlKind::StaticText;
    const char* text = "";
    DuRect position;
    bool visible = true;
    int picture = 0;  // bitmap resource of a picture
};

struct DialogTemplate {
    int id = 0;
    int widthDu = 0;
    int heightDu = 0;
    std::vector<ControlTemplate> controls;  // in tab order
};

const DialogTemplate& SetupPageTemplate();     // 107
const DialogTemplate& TransferPageTemplate();  // 108
const DialogTemplate& BurnPageTemplate();      // 109

}  // namespace stb
