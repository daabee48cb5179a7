// Dialog templates in memory.
#include "ui/win32/page_template_win32.h"

#include <commctrl.h>

#include <string>

#include "common/windows_text.h"

namespace stb {
namespace {

class TemplateWriter {
  public:
    void Word(WORD value) { words_.push_back(value); }
    void DoubleWord(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Text(const std::wstring& text) {
        for (const wchar_t letter : text) {
            Word(static_cast<WORD>(letter));
        }
        Word(0);
    }
    // Items start on a DWORD boundary of the template.
    void AlignToDoubleWord() {
        if (words_.size() % 2 != 0) {
            Word(0);
        }
    }
    std::vector<WORD> Take() { return std::move(words_); }

  private:
    std::vector<WORD> words_;
};

DWORD ControlStyle(const ControlTemplate& control) {
    DWORD style = WS_CHILD | (control.visible ? WS_VISIBLE : 0);
    switch (control.kind) {
        case ControlKind::StaticText:
            // The texts are shown as written: an ampersand is a letter, not a mnemonic.
            return style | WS_GROUP | SS_LEFT | SS_NOPREFIX;
        case ControlKind::Edit:
            return style | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
        case ControlKind::PushButton:
            return style | WS_TABSTOP | BS_PUSHBUTTON;
        case ControlKind::DropDownList:
            // Drawn by the page, so that the closed box can show an item's shorter text.
            return style | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED |
                   CBS_HASSTRINGS;
        case ControlKind::Picture:
            // A bitmap control takes the size of the bitmap it is given.
            return style | SS_BITMAP;
        case ControlKind::GroupBox:
            return style | BS_GROUPBOX;
        case ControlKind::RadioButton:
            return style | WS_TABSTOP | BS_AUTORADIOBUTTON;
        case ControlKind::CheckBox:
            return style | WS_TABSTOP | BS_AUTOCHECKBOX;
        case ControlKind::ProgressBar:
            // The templates' bars are smooth; without it the classic theme draws blocks.
            return style | WS_BORDER | PBS_SMOOTH;
    }
    return style;
}

DWORD ControlExtendedStyle(ControlKind kind) {
    return kind == ControlKind::Edit ? WS_EX_CLIENTEDGE : 0;
}

// A control's id as the template's WORD: one without an id of its own has 0xFFFF.
WORD ControlId(int id) {
    return static_cast<WORD>(id == IDC_NONE ? 0xFFFF : id);
}

}  // namespace

const wchar_t* ControlClass(ControlKind kind) {
    switch (kind) {
        case ControlKind::StaticText:
        case ControlKind::Picture:
            return WC_STATICW;
        case ControlKind::Edit:
            return WC_EDITW;
        case ControlKind::PushButton:
        case ControlKind::GroupBox:
        case ControlKind::RadioButton:
        case ControlKind::CheckBox:
            return WC_BUTTONW;
        case ControlKind::DropDownList:
            return WC_COMBOBOXW;
        case ControlKind::ProgressBar:
            return PROGRESS_CLASSW;
    }
    return WC_STATICW;
}

std::vector<WORD> BuildPageTemplate(const DialogTemplate& page) {
    TemplateWriter writer;
    // A property page: a child dialog with the dialog font, hidden until the sheet shows it.
    writer.DoubleWord(WS_CHILD | WS_DISABLED | WS_CAPTION | DS_SETFONT | DS_3DLOOK);
    writer.DoubleWord(0);
    writer.Word(static_cast<WORD>(page.controls.size()));
    writer.Word(0);  // x
    writer.Word(0);  // y
    writer.Word(static_cast<WORD>(page.widthDu));
    writer.Word(static_cast<WORD>(page.heightDu));
    writer.Word(0);  // no menu
    writer.Word(0);  // the dialog class
    writer.Text(L"");
    writer.Word(DIALOG_FONT_POINTS);
    writer.Text(DIALOG_FONT_FACE);
    for (const ControlTemplate& control : page.controls) {
        writer.AlignToDoubleWord();
        writer.DoubleWord(ControlStyle(control));
        writer.DoubleWord(ControlExtendedStyle(control.kind));
        writer.Word(static_cast<WORD>(control.position.x));
        writer.Word(static_cast<WORD>(control.position.y));
        writer.Word(static_cast<WORD>(control.position.width));
        writer.Word(static_cast<WORD>(control.position.height));
        writer.Word(ControlId(control.id));
        writer.Text(ControlClass(control.kind));
        writer.Text(WideFromUtf8(control.text));
        writer.Word(0);  // no creation data
    }
    return writer.Take();
}

}  // namespace stb
