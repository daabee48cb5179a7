// What every page's logic shares: its face and page, and the two-way data exchange between its
// controls and its members (controls into members when saving, members into controls when not),
// pushed when the page is created and each time it becomes current again.
#pragma once

#include <cstdint>
#include <string>

#include "ui/wizard/wizard_face.h"

namespace stb {

class PageLogic;

// One run of a page's data exchange.
class DataExchange {
  public:
    DataExchange(WizardFace& face, WizardPage page, bool save)
        : face_(face), page_(page), save_(save) {}
    bool saving() const { return save_; }

    void ListIndex(int id, std::int32_t& index);  // selected item, -1 for none
    void Text(int id, std::string& text);
    void Check(int id, std::int32_t& state);  // 1 checked; a state other than 0..2 pushes 0

  private:
    WizardFace& face_;
    WizardPage page_;
    bool save_;
};

class PageLogic : public PageHandlers {
  public:
    PageLogic(WizardFace& face, WizardPage page) : face_(face), page_(page) {}

    // Pushes the members into the controls, as dialogs do when they are created.
    void OnInitDialog() override;
    void OnSetActive() override;

    // Runs the page's data exchange; save is true for controls into members.
    void UpdateData(bool save);

  protected:
    virtual void DoDataExchange(DataExchange&) {}

    WizardFace& face() const { return face_; }
    WizardPage page() const { return page_; }
    // The page's own controls.
    void ShowControl(int id, bool shown) { face_.Show(page_, id, shown); }
    void SetControlText(int id, const std::string& text) { face_.SetText(page_, id, text); }

  private:
    WizardFace& face_;
    WizardPage page_;
    bool firstSetActive_ = true;
};

}  // namespace stb
