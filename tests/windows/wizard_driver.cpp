// wizard_driver.exe: works the Windows wizard as a person would, through its windows' own
// messages. It starts the wizard, runs a script of steps one line at a time and prints what the
// steps read; each step waits for the state it needs, up to a deadline.
//   wizard_driver.exe WIZARD_EXE SCRIPT
// Steps (ids are the controls' template ids; TEXT runs to the end of the line, "\n" a line break):
//   page N                  the sheet's current page is N (0 setup, 1 transfer, 2 burn)
//   click ID                clicks a shown, enabled control of the current page
//   press back|next|finish|cancel   clicks the sheet's button once it is enabled
//   settext ID TEXT         sets an edit's text
//   select ID TEXT          picks the list item that begins with TEXT
//   text ID TEXT            waits until the control shows TEXT
//   not ID TEXT             waits until the control shows another text than TEXT
//   path ID PATH            waits until the control shows PATH, backslashes and all
//   shown ID / hidden ID    waits until the control is shown / hidden
//   enabled ID / disabled ID
//   file PATH               types PATH into the Open or Save dialog and confirms it
//   box-shown               waits until a box or dialog is open
//   box ok|yes|no           prints the message box ("box\tCAPTION\tTEXT") and answers it
//   print ID                prints "text\tID\tTEXT" (ID 0: the window title; 12323.. buttons)
//   items ID                prints "item\tINDEX\tTEXT" for each item of a list, then
//                           "selected\tINDEX"
//   mark NAME               prints "mark\tNAME", to find what follows in the output
//   controls [N]            prints "control\tID\tSHOWN\tTEXT" for each control of page N (of
//                           the current page without N)
//   rects [N]               prints "base\tCX\tCY" (the dialog font's base units as Windows
//                           reckons them) and "rect\tID\tTEXT\tLEFT\tTOP\tWIDTH\tHEIGHT" for each
//                           control of page N, in the page's client pixels, each followed by
//                           "style\tID\tSTYLE" (its window style bits, in decimal)
//   shot PATH               saves the wizard's windows as they are on the screen, as PNG
//   ended                   waits until the wizard has ended; prints "exit\tCODE"
// Exit code 0 when every step held, 1 at the first that did not (its line is printed).
#include <windows.h>

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <prsht.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/windows_text.h"
#include "tests/windows/driver_lines.h"
#include "ui/wizard/wizard_texts.h"

namespace {

using stb::test::EscapedLineBreaks;
using stb::test::UnescapedLineBreaks;

// Long enough for a whole allcode transfer or 2 MiB dump under Wine on a crowded host, where
// the line has been seen to carry no more than 14 KiB/s.
constexpr auto DEADLINE = std::chrono::seconds(240);
constexpr auto POLL = std::chrono::milliseconds(20);
constexpr const wchar_t* DIALOG_CLASS = L"#32770";
// The file name box of the Open and Save dialogs (cmb13, and edt1 where it is an edit).
constexpr int FILE_NAME_COMBO = 0x47C;
constexpr int FILE_NAME_EDIT = 0x480;

struct Wizard {
    PROCESS_INFORMATION process{};
    HWND sheet = nullptr;
};

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string WindowText(HWND window) {
    wchar_t text[4096] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 2000, nullptr);
    return stb::Utf8FromWide(text);
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

bool Visible(HWND window) {
    return window != nullptr && (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

template <typename Check>
bool WaitUntil(Check check) {
    const auto end = std::chrono::steady_clock::now() + DEADLINE;
    while (!check()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(POLL);
    }
    return true;
}

// The wizard's top-level windows: its sheet, and any box or dialog it shows.
std::vector<HWND> WizardWindows(const Wizard& wizard) {
    struct Search {
        DWORD process;
        std::vector<HWND> windows;
    } search{wizard.process.dwProcessId, {}};
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(found);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == search.process && IsWindowVisible(window)) {
                search.windows.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.windows;
}

// A dialog of the wizard's other than its sheet: a message box, a task dialog or a file dialog.
HWND OtherDialog(const Wizard& wizard) {
    for (HWND window : WizardWindows(wizard)) {
        if (window != wizard.sheet && ClassOf(window) == DIALOG_CLASS && IsWindowEnabled(window)) {
            return window;
        }
    }
    return nullptr;
}

HWND CurrentPage(const Wizard& wizard) {
    return reinterpret_cast<HWND>(SendMessageW(wizard.sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

int CurrentPageIndex(const Wizard& wizard) {
    HWND page = CurrentPage(wizard);
    return page == nullptr ? -1
                           : static_cast<int>(SendMessageW(wizard.sheet, PSM_HWNDTOINDEX,
                                                           reinterpret_cast<WPARAM>(page), 0));
}

bool IsSheetButton(int id) {
    return id == 12323 || id == 12324 || id == 12325 || id == IDCANCEL;
}

HWND ControlOf(const Wizard& wizard, int id) {
    if (id == 0) {
        return wizard.sheet;
    }
    return IsSheetButton(id) ? GetDlgItem(wizard.sheet, id) : GetDlgItem(CurrentPage(wizard), id);
}

// Children of a window in their order (a dialog's: its template's).
std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

bool Click(HWND control) {
    if (!WaitUntil([&] { return Visible(control) && IsWindowEnabled(control); })) {
        return false;
    }
    // Posted: a click that opens a modal box must not hold the driver.
    return PostMessageW(control, BM_CLICK, 0, 0) != 0;
}

int ButtonId(const std::string& name) {
    if (name == "back") {
        return 12323;
    }
    if (name == "next") {
        return 12324;
    }
    if (name == "finish") {
        return 12325;
    }
    return IDCANCEL;
}

// The texts a box shows: its static texts, or a task dialog's whole content.
std::string BoxText(HWND box) {
    std::string text;
    for (HWND child : Children(box)) {
        const std::wstring kind = ClassOf(child);
        if (kind == WC_STATICW && Visible(child)) {
            const std::string shown = WindowText(child);
            if (!shown.empty()) {
                text += (text.empty() ? "" : "\n") + shown;
            }
        }
    }
    return text;
}

// Where a box stands against the sheet: "centred" when their middles meet (a pixel of rounding
// aside), else the middle's distance from the sheet's.
std::string Placement(HWND box, const Wizard& wizard) {
    RECT own{};
    RECT sheet{};
    if (!GetWindowRect(box, &own) || !GetWindowRect(wizard.sheet, &sheet)) {
        return "unknown";
    }
    const long dx = (own.left + own.right) / 2 - (sheet.left + sheet.right) / 2;
    const long dy = (own.top + own.bottom) / 2 - (sheet.top + sheet.bottom) / 2;
    return std::labs(dx) <= 1 && std::labs(dy) <= 1
               ? std::string("centred")
               : "off by " + std::to_string(dx) + "," + std::to_string(dy);
}

bool AnswerBox(const Wizard& wizard, const std::string& answer) {
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = OtherDialog(wizard)) != nullptr; })) {
        return false;
    }
    Say("box\t" + EscapedLineBreaks(WindowText(box)) + "\t" + EscapedLineBreaks(BoxText(box)) +
        "\t" + Placement(box, wizard));
    const int id = answer == "yes" ? IDYES : answer == "no" ? IDNO : IDOK;
    HWND button = GetDlgItem(box, id);
    if (button == nullptr) {
        return PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0) != 0;
    }
    return PostMessageW(button, BM_CLICK, 0, 0) != 0 && WaitUntil([&] { return !IsWindow(box); });
}

bool ChooseFile(const Wizard& wizard, const std::string& path) {
    HWND dialog = nullptr;
    HWND name = nullptr;
    if (!WaitUntil([&] {
            dialog = OtherDialog(wizard);
            name = dialog == nullptr ? nullptr : GetDlgItem(dialog, FILE_NAME_COMBO);
            if (name == nullptr && dialog != nullptr) {
                name = GetDlgItem(dialog, FILE_NAME_EDIT);
            }
            return name != nullptr;
        })) {
        return false;
    }
    const std::wstring wide = stb::WideFromUtf8(path);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK))) != 0 &&
           WaitUntil([&] { return !IsWindow(dialog); });
}

// The base units of the pages' dialog font, as Windows reckons them for a dialog: the average
// width of the 52 Latin letters (rounded) and the font's height.
void PrintBaseUnits() {
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(10, GetDeviceCaps(screen, LOGPIXELSY), 72);
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    HGDIOBJ previous = SelectObject(screen, font);
    const wchar_t* letters = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    GetTextExtentPoint32W(screen, letters, 52, &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    Say("base\t" + std::to_string((size.cx / 26 + 1) / 2) + "\t" +
        std::to_string(metrics.tmHeight));
}

// Page N of the sheet, made or not yet: the sheet's child dialog that holds a control only that
// page has (Browse, the port test's label, the burn notice).
HWND PageAt(const Wizard& wizard, int index) {
    const int own[] = {1001, 1006, 1025};
    if (index < 0 || index > 2) {
        return nullptr;
    }
    for (HWND child : Children(wizard.sheet)) {
        if (ClassOf(child) == DIALOG_CLASS && GetDlgItem(child, own[index]) != nullptr) {
            return child;
        }
    }
    return nullptr;
}

std::string ControlId(HWND control) {
    return std::to_string(static_cast<short>(GetDlgCtrlID(control)));
}

void PrintRects(HWND page) {
    PrintBaseUnits();
    for (HWND control : Children(page)) {
        RECT area{};
        GetWindowRect(control, &area);
        MapWindowPoints(HWND_DESKTOP, page, reinterpret_cast<POINT*>(&area), 2);
        Say("rect\t" + ControlId(control) + "\t" + EscapedLineBreaks(WindowText(control)) + "\t" +
            std::to_string(area.left) + "\t" + std::to_string(area.top) + "\t" +
            std::to_string(area.right - area.left) + "\t" + std::to_string(area.bottom - area.top));
        Say("style\t" + ControlId(control) + "\t" +
            std::to_string(static_cast<unsigned long>(GetWindowLongPtrW(control, GWL_STYLE))));
    }
}

void PrintControls(HWND page) {
    for (HWND control : Children(page)) {
        Say("control\t" + ControlId(control) + "\t" + (Visible(control) ? "1" : "0") + "\t" +
            EscapedLineBreaks(WindowText(control)));
    }
}

// --- PNG, written plainly: stored (uncompressed) deflate blocks need no compressor.

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string BigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Chunk(const std::string& type, const std::string& data) {
    return BigEndian(static_cast<std::uint32_t>(data.size())) + type + data +
           BigEndian(Crc32(type + data));
}

bool WritePng(const std::string& path, int width, int height,
              const std::vector<std::uint32_t>& bgr) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = bgr[static_cast<std::size_t>(y) * width + x];
            raw += static_cast<char>(pixel >> 16);
            raw += static_cast<char>(pixel >> 8);
            raw += static_cast<char>(pixel);
        }
    }
    std::string deflated = "\x78\x01";
    constexpr std::size_t BLOCK = 65535;
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t at = 0; at < raw.size() || at == 0; at += BLOCK) {
        const std::size_t length = std::min(BLOCK, raw.size() - at);
        const bool last = at + length >= raw.size();
        deflated += static_cast<char>(last ? 1 : 0);
        deflated += static_cast<char>(length & 0xFF);
        deflated += static_cast<char>(length >> 8);
        deflated += static_cast<char>(~length & 0xFF);
        deflated += static_cast<char>((~length >> 8) & 0xFF);
        deflated += raw.substr(at, length);
        if (last) {
            break;
        }
    }
    deflated += BigEndian(b << 16 | a);
    const std::string header = BigEndian(static_cast<std::uint32_t>(width)) +
                               BigEndian(static_cast<std::uint32_t>(height)) +
                               std::string("\x08\x02\x00\x00\x00", 5);
    std::ofstream file(path, std::ios::binary);
    file << "\x89PNG\r\n\x1a\n"
         << Chunk("IHDR", header) << Chunk("IDAT", deflated) << Chunk("IEND", "");
    return static_cast<bool>(file);
}

// The screen under the wizard's windows (the sheet and whatever box is over it).
bool SaveShot(const Wizard& wizard, const std::string& path) {
    // Let the windows finish painting what the last step changed.
    for (HWND window : WizardWindows(wizard)) {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RECT all{};
    for (HWND window : WizardWindows(wizard)) {
        RECT area{};
        GetWindowRect(window, &area);
        UnionRect(&all, &all, &area);
    }
    const int width = all.right - all.left;
    const int height = all.bottom - all.top;
    if (width <= 0 || height <= 0) {
        return false;
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // Each window from its own surface, the lowest first, so that a box lies over the sheet.
    std::vector<HWND> windows = WizardWindows(wizard);
    std::reverse(windows.begin(), windows.end());
    for (HWND window : windows) {
        RECT area{};
        GetWindowRect(window, &area);
        HDC source = GetWindowDC(window);
        BitBlt(memory, area.left - all.left, area.top - all.top, area.right - area.left,
               area.bottom - area.top, source, 0, 0, SRCCOPY);
        ReleaseDC(window, source);
    }
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    const std::vector<std::uint32_t> copy(pixels,
                                          pixels + static_cast<std::size_t>(width) * height);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return WritePng(path, width, height, copy);
}

bool Step(const Wizard& wizard, const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    std::string rest;
    std::getline(words >> std::ws, rest);
    const auto number = [&] { return std::atoi(rest.c_str()); };
    const auto argument = [&] {  // what follows the id
        const std::size_t space = rest.find(' ');
        return space == std::string::npos ? std::string{}
                                          : UnescapedLineBreaks(rest.substr(space + 1));
    };
    if (verb.empty() || verb[0] == '#') {
        return true;
    }
    if (verb == "page") {
        return WaitUntil([&] { return CurrentPageIndex(wizard) == number(); });
    }
    if (verb == "click") {
        HWND control = nullptr;
        return WaitUntil([&] { return (control = ControlOf(wizard, number())) != nullptr; }) &&
               Click(control);
    }
    if (verb == "press") {
        return Click(GetDlgItem(wizard.sheet, ButtonId(rest)));
    }
    if (verb == "settext") {
        HWND control = nullptr;
        const std::wstring text = stb::WideFromUtf8(argument());
        return WaitUntil([&] { return (control = ControlOf(wizard, number())) != nullptr; }) &&
               SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    if (verb == "select") {
        const std::wstring prefix = stb::WideFromUtf8(argument());
        return WaitUntil([&] {
            HWND list = ControlOf(wizard, number());
            const LRESULT item = list == nullptr
                                     ? CB_ERR
                                     : SendMessageW(list, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                                    reinterpret_cast<LPARAM>(prefix.c_str()));
            return item != CB_ERR &&
                   SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(item), 0) == item;
        });
    }
    if (verb == "text") {
        const std::string expected = argument();
        return WaitUntil([&] {
            HWND control = ControlOf(wizard, number());
            return control != nullptr && WindowText(control) == expected;
        });
    }
    if (verb == "not") {
        const std::string shown = argument();
        return WaitUntil([&] {
            HWND control = ControlOf(wizard, number());
            return control != nullptr && WindowText(control) != shown;
        });
    }
    if (verb == "path") {
        const std::size_t space = rest.find(' ');
        const std::string expected = space == std::string::npos ? "" : rest.substr(space + 1);
        return WaitUntil([&] {
            HWND control = ControlOf(wizard, number());
            return control != nullptr && WindowText(control) == expected;
        });
    }
    if (verb == "shown" || verb == "hidden") {
        return WaitUntil([&] { return Visible(ControlOf(wizard, number())) == (verb == "shown"); });
    }
    if (verb == "enabled" || verb == "disabled") {
        return WaitUntil([&] {
            HWND control = ControlOf(wizard, number());
            return control != nullptr && (IsWindowEnabled(control) != 0) == (verb == "enabled");
        });
    }
    if (verb == "file") {
        return ChooseFile(wizard, rest);
    }
    if (verb == "box-shown") {
        return WaitUntil([&] { return OtherDialog(wizard) != nullptr; });
    }
    if (verb == "box") {
        return AnswerBox(wizard, rest);
    }
    if (verb == "print") {
        HWND control = ControlOf(wizard, number());
        Say("text\t" + std::to_string(number()) + "\t" +
            (control == nullptr ? std::string("(none)") : EscapedLineBreaks(WindowText(control))));
        return control != nullptr;
    }
    if (verb == "mark") {
        Say("mark\t" + rest);
        return true;
    }
    if (verb == "items") {
        HWND list = ControlOf(wizard, number());
        const auto count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
        for (int item = 0; item < count; ++item) {
            wchar_t text[512] = {};
            SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(item),
                         reinterpret_cast<LPARAM>(text));
            Say("item\t" + std::to_string(item) + "\t" + stb::Utf8FromWide(text));
        }
        Say("selected\t" + std::to_string(SendMessageW(list, CB_GETCURSEL, 0, 0)));
        return true;
    }
    if (verb == "controls" || verb == "rects") {
        HWND page = rest.empty() ? CurrentPage(wizard) : PageAt(wizard, number());
        if (page == nullptr) {
            return false;
        }
        if (verb == "controls") {
            PrintControls(page);
        } else {
            PrintRects(page);
        }
        return true;
    }
    if (verb == "shot") {
        return SaveShot(wizard, rest);
    }
    if (verb == "ended") {
        DWORD code = STILL_ACTIVE;
        const bool ended = WaitUntil([&] {
            return GetExitCodeProcess(wizard.process.hProcess, &code) && code != STILL_ACTIVE;
        });
        Say("exit\t" + std::to_string(code));
        return ended;
    }
    Say("unknown step: " + verb);
    return false;
}

bool StartWizard(Wizard& wizard, const std::string& program, const std::string& arguments) {
    std::wstring commandLine = L"\"" + stb::WideFromUtf8(program) + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + stb::WideFromUtf8(arguments);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &wizard.process)) {
        Say("cannot start " + program + ": " + stb::SystemErrorText(GetLastError()));
        return false;
    }
    const std::wstring title = stb::WideFromUtf8(stb::WINDOW_TITLE);
    return WaitUntil([&] {
        for (HWND window : WizardWindows(wizard)) {
            wchar_t text[256] = {};
            GetWindowTextW(window, text, static_cast<int>(std::size(text)));
            if (title == text) {
                wizard.sheet = window;
                return true;
            }
        }
        return false;
    });
}

}  // namespace

int main(int argc, char** argv) {
    Wizard wizard;
    // Lines end in LF alone, as the test that reads them expects.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc != 3 && argc != 4) {
        Say("usage: wizard_driver WIZARD_EXE SCRIPT [WIZARD_ARGUMENTS]");
        return 2;
    }
    if (!StartWizard(wizard, argv[1], argc == 4 ? argv[3] : "")) {
        Say("FAIL: the wizard's window did not appear");
        TerminateProcess(wizard.process.hProcess, 1);
        return 1;
    }
    std::ifstream script(argv[2]);
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!Step(wizard, line)) {
            Say("FAIL at line " + std::to_string(number) + ": " + line);
            // What the wizard shows at that moment.
            if (HWND box = OtherDialog(wizard)) {
                Say("open box\t" + EscapedLineBreaks(WindowText(box)) + "\t" +
                    EscapedLineBreaks(BoxText(box)));
            }
            PrintControls(CurrentPage(wizard));
            TerminateProcess(wizard.process.hProcess, 1);
            return 1;
        }
    }
    return 0;
}
