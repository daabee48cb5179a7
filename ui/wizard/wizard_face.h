// What the wizard's page logic needs of a window toolkit, and what the toolkit tells the logic.
// The logic decides; a face (Qt Widgets, Win32, ...) builds the pages from their templates,
// shows what it is told, and reports the person's actions back. The logic addresses every
// control by its page and its template id; texts are UTF-8 both ways.
//
// Threads: every call in either direction is made on the window thread, except
// WizardFace::Post, which any thread may call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/wizard/page_controls.h"
#include "ui/wizard/receiver_light.h"
#include "ui/wizard/window_requests.h"

namespace stb {

// What a page's Next and Back handlers answer: go to the neighbouring page, or stay.
inline constexpr int PAGE_GO_ON = 0;
inline constexpr int PAGE_STAY = -1;

// One item of a drop-down list: its text in the open list, and in the closed box when that is
// shorter (empty: the same text).
struct ListItem {
    std::string text;
    std::string closedText;
};

using TimerId = std::uint64_t;

// The calls the logic makes on a face.
class WizardFace {
  public:
    virtual ~WizardFace() = default;

    // --- Controls of a page, by template id. A page's controls exist from the page's
    // OnInitDialog on; calls on a page not yet created, or on an id it lacks, do nothing (and
    // the getters answer empty, false or -1).
    virtual void SetText(WizardPage page, int id, const std::string& text) = 0;
    // An edit's or a static's text; a drop-down list's current item text.
    virtual std::string Text(WizardPage page, int id) const = 0;
    virtual void Show(WizardPage page, int id, bool shown) = 0;
    virtual bool Shown(WizardPage page, int id) const = 0;
    virtual void Enable(WizardPage page, int id, bool enabled) = 0;
    // Check boxes and radio buttons; setting one radio button does not touch the others.
    virtual void Check(WizardPage page, int id, bool checked) = 0;
    virtual bool Checked(WizardPage page, int id) const = 0;
    // Replaces a drop-down list's items; no item is selected afterwards.
    virtual void SetListItems(WizardPage page, int id, const std::vector<ListItem>& items) = 0;
    // item -1 (or out of range) selects none.
    virtual void SelectItem(WizardPage page, int id, int item) = 0;
    virtual int SelectedItem(WizardPage page, int id) const = 0;
    virtual void SetBarRange(WizardPage page, int id, int low, int high) = 0;
    // A position outside the range goes to its nearer end.
    virtual void SetBarPosition(WizardPage page, int id, int position) = 0;
    // The page's picture control of this bitmap resource, drawn with this receiver light.
    virtual void SetPicture(WizardPage page, int resource, ReceiverLight light) = 0;

    // --- The sheet.
    virtual void SetWindowTitle(const std::string& title) = 0;
    virtual void SetButtonText(WizardButton button, const std::string& text) = 0;
    virtual void EnableButton(WizardButton button, bool enabled) = 0;
    virtual bool ButtonEnabled(WizardButton button) const = 0;
    // Makes page current: it is created first if it never was (OnInitDialog), then it hears
    // OnSetActive. Making the current page current again, or any page once the sheet closes,
    // does nothing.
    virtual void SetActivePage(WizardPage page) = 0;
    virtual std::optional<WizardPage> ActivePage() const = 0;
    // Closes the sheet as Finish (accepted) or Cancel would; the logic hears OnClosing first.
    virtual void EndWizard(bool accepted) = 0;

    // --- Boxes and dialogs, modal: they return once the person has closed them, the windows
    // painting meanwhile.
    virtual BoxAnswer ShowBox(const BoxRequest& box) = 0;
    // A box that waits beside the pages while everything goes on; OK closes it.
    virtual void ShowBoxBeside(const BoxRequest& box) = 0;
    // The chosen file's full path, or nothing when the person cancelled.
    virtual std::optional<std::string> ChooseFile(const FileRequest& request) = 0;
    // The folder Browse last chose a file in, as the face keeps it between runs ("" if none).
    virtual std::string LastFolder() const = 0;
    virtual void KeepLastFolder(const std::string& folder) = 0;

    // --- Time and threads.
    // Runs due once on the window thread after ms; never from inside this call.
    virtual TimerId StartTimer(std::uint32_t ms, std::function<void()> due) = 0;
    // A timer cancelled before it is due never runs; cancelling it later does nothing.
    virtual void CancelTimer(TimerId timer) = 0;
    // Any thread: runs work on the window thread soon, in the order posted; work not yet run
    // when the face goes is dropped.
    virtual void Post(std::function<void()> work) = 0;
    // Calls nest: while more holds have begun than ended, every click, key and window close
    // the person gives is thrown away (the windows still paint).
    virtual void BeginInputHold() = 0;
    virtual void EndInputHold() = 0;
};

// What a face tells one page's logic, as the person or the sheet acts.
class PageHandlers {
  public:
    virtual ~PageHandlers() = default;

    // The page's controls have just been built from its template (first activation).
    virtual void OnInitDialog() {}
    // The page has become current.
    virtual void OnSetActive() {}
    // An enabled Next or Back was pressed on this page: PAGE_GO_ON moves to the next or the
    // previous page, PAGE_STAY keeps this one (the logic may move elsewhere itself).
    virtual int OnWizardNext() { return PAGE_GO_ON; }
    virtual int OnWizardBack() { return PAGE_GO_ON; }
    // An enabled Finish was pressed: true closes the sheet as accepted.
    virtual bool OnWizardFinish() { return true; }
    // Cancel (its button while enabled, Escape, the window's close) is closing the sheet: every
    // page created so far hears this, whichever is current, before the sheet's OnClosing.
    virtual void OnCancel() {}
    // The person clicked a push button, radio button or check box of this page.
    virtual void OnClicked(int /*id*/) {}
    // The person is opening a drop-down list; its items may be replaced first.
    virtual void OnListOpening(int /*id*/) {}
};

}  // namespace stb
