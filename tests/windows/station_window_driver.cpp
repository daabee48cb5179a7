// A Windows program that opens the real station window and works it as a person would, through
// its controls' own messages, on the orders of a test on the other side of Wine: one order a
// line on the standard input, one answer a line on the standard output.
//   open PATH          Browse's check of the image                  -> accepted | refused
//   type TEXT          the Upgrade Type list's item                 -> ok | missing
//   check COMn         the port's check box in the port list        -> ok | missing
//   click NAME         startall, stopall, refresh, readback, answeryes -> ok
//   bay K              a click on bay K's Start/Stop in its row      -> ok
//   cell K COLUMN      the text of bay K's cell (bay, device, state, progress, done, failed,
//                      result, button)                               -> the text
//   wait K COLUMN TEXT MS   until the cell shows TEXT (words)      -> ok | timeout LAST
//   totals             the totals' text                             -> the text
//   shot PATH          the window as a PNG file                      -> ok | failed
//   quit               closes the window; the program ends          -> ok
#include <windows.h>
// after windows.h, which it builds on
#include <commctrl.h>
#include <wincodec.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/windows_text.h"
#include "ui/win32/station_window_win32.h"

namespace {

using stb::StationWindowWin32;

constexpr UINT WM_RUN_ORDER = WM_APP + 100;
constexpr int WAIT_POLL_MS = 20;
constexpr int LONGEST_CELL = 1024;

// Runs work on the window's thread, where the controls live, and returns what it answered.
class WindowThread {
  public:
    WindowThread() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) -> LRESULT {
            if (message == WM_RUN_ORDER) {
                (*reinterpret_cast<std::function<void()>*>(lParam))();
                return 0;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        };
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"StationWindowDriver";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, windowClass.hInstance, nullptr);
    }
    std::string Run(const std::function<std::string()>& work) const {
        std::string answer;
        std::function<void()> call = [&] { answer = work(); };
        SendMessageW(window_, WM_RUN_ORDER, 0, reinterpret_cast<LPARAM>(&call));
        return answer;
    }

  private:
    HWND window_ = nullptr;
};

// The bay list's columns by the names the orders use; -1 for a name that is none.
int ColumnNumber(const std::string& name) {
    static const std::map<std::string, int> columns = {
        {"bay", StationWindowWin32::LABEL},     {"device", StationWindowWin32::DEVICE},
        {"state", StationWindowWin32::STATE},   {"progress", StationWindowWin32::PROGRESS},
        {"done", StationWindowWin32::DONE},     {"failed", StationWindowWin32::FAILED},
        {"result", StationWindowWin32::RESULT}, {"button", StationWindowWin32::BUTTON}};
    const auto found = columns.find(name);
    return found == columns.end() ? -1 : found->second;
}

std::string CellText(HWND list, int row, int column) {
    wchar_t text[LONGEST_CELL] = {};
    ListView_GetItemText(list, row, column, text, LONGEST_CELL);
    return stb::Utf8FromWide(text);
}

std::string WindowText(HWND control) {
    wchar_t text[LONGEST_CELL] = {};
    GetWindowTextW(control, text, LONGEST_CELL);
    return stb::Utf8FromWide(text);
}

// The window as the screen shows it, frame and all, in a PNG file by the system's own encoder.
bool SavePicture(HWND window, const std::string& path) {
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as the encoder takes its rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    HDC source = GetWindowDC(window);
    HDC memory = CreateCompatibleDC(source);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    bool saved = BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != 0;
    SelectObject(memory, old);
    ReleaseDC(window, source);
    const UINT stride = (static_cast<UINT>(width) * 3 + 3) & ~3U;

    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* picture = nullptr;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    const std::wstring widePath = stb::WideFromUtf8(path);
    saved =
        saved &&
        SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromFilename(widePath.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&picture, nullptr)) &&
        SUCCEEDED(picture->Initialize(nullptr)) &&
        SUCCEEDED(picture->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) &&
        SUCCEEDED(picture->SetPixelFormat(&format)) &&
        IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) &&
        SUCCEEDED(picture->WritePixels(static_cast<UINT>(height), stride,
                                       stride * static_cast<UINT>(height),
                                       static_cast<BYTE*>(bits))) &&
        SUCCEEDED(picture->Commit()) && SUCCEEDED(encoder->Commit());
    for (IUnknown* object : std::initializer_list<IUnknown*>{picture, encoder, stream, factory}) {
        if (object != nullptr) {
            object->Release();
        }
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    return saved;
}

class Driver {
  public:
    Driver(const WindowThread& thread, StationWindowWin32& window)
        : thread_(thread), window_(window) {}

    // One order's answer; false once the window is closed.
    bool Obey(const std::string& line) {
        std::istringstream words(line);
        std::string order;
        words >> order;
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (order == "quit") {
            Answer(thread_.Run([&] {
                SendMessageW(window_.hwnd(), WM_CLOSE, 0, 0);
                return std::string("ok");
            }));
            return false;
        }
        if (order == "wait") {
            Answer(Wait(rest));
        } else {
            Answer(thread_.Run([&] { return Do(order, rest); }));
        }
        return true;
    }

  private:
    static void Answer(const std::string& text) { std::cout << text << std::endl; }

    std::string Do(const std::string& order, const std::string& rest) {
        const HWND bays = window_.control(StationWindowWin32::IDC_BAYS);
        if (order == "open") {
            return window_.logic().OpenImage(rest) ? "accepted" : "refused";
        }
        if (order == "type") {
            HWND types = window_.control(StationWindowWin32::IDC_UPGRADE_TYPE);
            const std::wstring text = stb::WideFromUtf8(rest);
            const LRESULT index = SendMessageW(types, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                               reinterpret_cast<LPARAM>(text.c_str()));
            if (index == CB_ERR) {
                return "missing";
            }
            SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            return "ok";
        }
        if (order == "check") {
            HWND ports = window_.control(StationWindowWin32::IDC_PORTS);
            for (int row = 0; row < ListView_GetItemCount(ports); ++row) {
                const std::string text = CellText(ports, row, 0);
                if (text == rest || text.rfind(rest + " ", 0) == 0) {
                    ListView_SetCheckState(ports, row, TRUE);
                    return "ok";
                }
            }
            return "missing";
        }
        if (order == "click") {
            static const std::map<std::string, int> buttons = {
                {"startall", StationWindowWin32::IDC_START_ALL},
                {"stopall", StationWindowWin32::IDC_STOP_ALL},
                {"refresh", StationWindowWin32::IDC_REFRESH},
                {"readback", StationWindowWin32::IDC_READ_BACK},
                {"answeryes", StationWindowWin32::IDC_ANSWER_YES}};
            const auto found = buttons.find(rest);
            if (found == buttons.end()) {
                return "unknown button";
            }
            SendMessageW(window_.control(found->second), BM_CLICK, 0, 0);
            return "ok";
        }
        if (order == "bay") {
            RECT cell{};
            ListView_GetSubItemRect(bays, std::stoi(rest), StationWindowWin32::BUTTON, LVIR_BOUNDS,
                                    &cell);
            const LPARAM point =
                MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
            SendMessageW(bays, WM_LBUTTONDOWN, MK_LBUTTON, point);
            SendMessageW(bays, WM_LBUTTONUP, 0, point);
            return "ok";
        }
        if (order == "cell") {
            int row = 0;
            std::string column;
            std::istringstream(rest) >> row >> column;
            return CellText(bays, row, ColumnNumber(column));
        }
        if (order == "totals") {
            return WindowText(window_.control(StationWindowWin32::IDC_TOTALS));
        }
        if (order == "shot") {
            RedrawWindow(window_.hwnd(), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
            return SavePicture(window_.hwnd(), rest) ? "ok" : "failed";
        }
        return "unknown order";
    }

    std::string Wait(const std::string& rest) {
        int row = 0;
        std::string column;
        std::istringstream fields(rest);
        fields >> row >> column;
        // The text is every word between the column and the time-out, the last word.
        std::string text;
        std::getline(fields >> std::ws, text);
        const std::size_t lastSpace = text.rfind(' ');
        const int timeoutMs =
            lastSpace == std::string::npos ? 0 : std::atoi(text.c_str() + lastSpace + 1);
        text.erase(lastSpace == std::string::npos ? 0 : lastSpace);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string last;
        for (;;) {
            last = thread_.Run([&] {
                return CellText(window_.control(StationWindowWin32::IDC_BAYS), row,
                                ColumnNumber(column));
            });
            if (last == text) {
                return "ok";
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return "timeout " + last;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_POLL_MS));
        }
    }

    const WindowThread& thread_;
    StationWindowWin32& window_;
};

}  // namespace

int main() {
    // The pictures' encoder is a COM object.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    StationWindowWin32 window(GetModuleHandleW(nullptr));
    if (window.hwnd() == nullptr) {
        std::cout << "no window" << std::endl;
        return EXIT_FAILURE;
    }
    ShowWindow(window.hwnd(), SW_SHOWNORMAL);
    const WindowThread thread;
    std::cout << "ready" << std::endl;
    std::thread orders([&] {
        Driver driver(thread, window);
        for (std::string line; std::getline(std::cin, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!driver.Obey(line)) {
                return;
            }
        }
        // The test went away: the window closes as if it had said so.
        driver.Obey("quit");
    });
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    orders.join();
    return EXIT_SUCCESS;
}
