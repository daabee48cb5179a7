// The wizard's Win32 face: a property sheet in wizard mode whose three pages are dialogs built in
// memory from the page templates. It shows what the page logic tells it and reports the person's
// actions back; timers are the sheet's window timers and work posted from the job's thread
// arrives as a message to the sheet.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "ui/wizard/dialog_templates.h"
#include "ui/wizard/wizard_face.h"
#include "ui/wizard/wizard_logic.h"

namespace stb {

class Win32WizardFace final : public WizardFace {
  public:
    explicit Win32WizardFace(HINSTANCE instance);
    ~Win32WizardFace() override;
    Win32WizardFace(const Win32WizardFace&) = delete;
    Win32WizardFace& operator=(const Win32WizardFace&) = delete;

    // Shows the wizard, modal; returns once it has closed.
    void Run();
    WizardLogic& logic() { return logic_; }

    void SetText(WizardPage page, int id, const std::string& text) override;
    std::string Text(WizardPage page, int id) const override;
    void Show(WizardPage page, int id, bool shown) override;
    bool Shown(WizardPage page, int id) const override;
    void Enable(WizardPage page, int id, bool enabled) override;
    void Check(WizardPage page, int id, bool checked) override;
    bool Checked(WizardPage page, int id) const override;
    void SetListItems(WizardPage page, int id, const std::vector<ListItem>& items) override;
    void SelectItem(WizardPage page, int id, int item) override;
    int SelectedItem(WizardPage page, int id) const override;
    void SetBarRange(WizardPage page, int id, int low, int high) override;
    void SetBarPosition(WizardPage page, int id, int position) override;
    void SetPicture(WizardPage page, int resource, ReceiverLight light) override;

    void SetWindowTitle(const std::string& title) override;
    void SetButtonText(WizardButton button, const std::string& text) override;
    void EnableButton(WizardButton button, bool enabled) override;
    bool ButtonEnabled(WizardButton button) const override;
    void SetActivePage(WizardPage page) override;
    std::optional<WizardPage> ActivePage() const override;
    void EndWizard(bool accepted) override;

    BoxAnswer ShowBox(const BoxRequest& box) override;
    void ShowBoxBeside(const BoxRequest& box) override;
    std::optional<std::string> ChooseFile(const FileRequest& request) override;
    std::string LastFolder() const override;
    void KeepLastFolder(const std::string& folder) override;

    TimerId StartTimer(std::uint32_t ms, std::function<void()> due) override;
    void CancelTimer(TimerId timer) override;
    void Post(std::function<void()> work) override;
    void BeginInputHold() override;
    void EndInputHold() override;

  private:
    struct Page {
        Win32WizardFace* face = nullptr;
        WizardPage id = WizardPage::Setup;
        const DialogTemplate* layout = nullptr;
        std::vector<WORD> dialogTemplate;
        HWND window = nullptr;
        std::vector<HWND> controls;       // in the template's order
        std::map<int, HBITMAP> pictures;  // by resource: the bitmap each picture control shows
        std::map<int, std::vector<std::string>> closedTexts;  // by list: each item's closed text
    };
    struct Timer {
        std::uint32_t ms = 0;
        std::function<void()> due;
    };

    static INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR subclass, DWORD_PTR self);
    INT_PTR OnPageMessage(Page& page, UINT message, WPARAM wParam, LPARAM lParam);
    // The answer of a page's notification (DWLP_MSGRESULT).
    LONG_PTR OnPageNotify(Page& page, UINT code);
    void OnPageCreated(Page& page, HWND window);
    void DrawListItem(Page& page, const DRAWITEMSTRUCT& item);
    // The sheet's window exists: its messages come here first from now on.
    void AttachSheet(HWND sheet);
    // The sheet reckons its page area in its own font's units; the pages' font is larger, so
    // the sheet grows until each page's template fits, its buttons moving with its edges.
    void FitSheetToPages(HWND page);
    void FitPage(const Page& page) const;
    void RunPosted();
    void RunTimer(UINT_PTR timer);
    // Cancel has been chosen: every page created so far hears it, then the logic.
    void CloseAsCancelled();

    const Page& PageOf(WizardPage page) const { return pages_[static_cast<std::size_t>(page)]; }
    Page& PageOf(WizardPage page) { return pages_[static_cast<std::size_t>(page)]; }
    HWND Control(WizardPage page, int id) const;
    HWND Button(WizardButton button) const;
    const ControlTemplate* TemplateOf(WizardPage page, int id) const;

    HINSTANCE instance_;
    std::array<Page, 3> pages_;
    std::atomic<HWND> sheet_{nullptr};
    bool sheetCreated_ = false;
    bool closing_ = false;
    int holds_ = 0;
    SIZE pageSize_{};     // every page's size in pixels, from the largest template
    std::wstring title_;  // the window's title, whichever page is current
    std::map<UINT_PTR, Timer> timers_;
    UINT_PTR nextTimer_;
    std::mutex postedLock_;
    std::deque<std::function<void()>> posted_;
    // Last: built over the face, and gone (its worker stopped) before the rest of the face.
    WizardLogic logic_;
};

}  // namespace stb
