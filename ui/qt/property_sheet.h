// The wizard-sheet layer: a dialog with a stack of pages and the four wizard buttons (Back,
// Next, Finish, Cancel, by their standard ids). It creates a page on its first activation, asks
// the current page's handlers before it moves, and leaves the enabling of the buttons to the
// pages' handlers. Cancel, Escape and the window's close all go through the Cancel button's
// handling.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <map>
#include <vector>

#include "ui/qt/property_page.h"
#include "ui/wizard/page_controls.h"

namespace stb {

class PropertySheet : public QDialog {
  public:
    PropertySheet(const QString& caption, QWidget* parent, int startPage);

    void AddPage(PropertyPage& page);
    // Makes the page at index current. Making the current page current again does nothing.
    void SetActivePage(int index);
    int activeIndex() const { return activeIndex_; }
    PropertyPage* Page(int index) const;
    int pageCount() const { return static_cast<int>(pages_.size()); }

    QPushButton* Button(WizardButton id) const;
    void EnableButton(WizardButton id, bool enabled);

    // Creates the window and shows the start page without a modal loop (tests use this).
    void Open();
    // Open, then run the modal loop until Finish or Cancel closes the sheet.
    int DoModal();

    // The buttons' handling, as a click on an enabled button runs it.
    void PressBack();
    void PressNext();
    void PressFinish();
    void PressCancel();
    // Closes the wizard as Finish or Cancel would once their page has agreed.
    void CloseWithResult(int result);

  protected:
    // Called once when the window is created, after the start page has become current.
    virtual void OnInitDialog() {}
    // The sheet closes (Finish or Cancel); the result of the modal loop follows.
    virtual void OnClosing() {}
    // The window's close box (or Alt+F4): as Cancel, unless a subclass knows better.
    virtual void OnCloseAsked() { PressCancel(); }

    void reject() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void LayOut();

    std::vector<PropertyPage*> pages_;
    QStackedWidget* stack_;
    std::map<WizardButton, QPushButton*> buttons_;
    int startPage_;
    int activeIndex_ = -1;
    bool opened_ = false;
    bool closing_ = false;
};

}  // namespace stb
