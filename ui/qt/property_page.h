// One page of the wizard-sheet layer: a child widget built from its dialog template, found by
// control id, with two-way data exchange between its controls and its members, and the page
// handlers the sheet calls (activation, Next, Back, Finish, Cancel).
#pragma once

#include <QWidget>
#include <cstdint>
#include <map>
#include <string>

#include "ui/qt/dialog_units.h"
#include "ui/wizard/dialog_templates.h"

namespace stb {

class PropertySheet;
class PropertyPage;

// What a page handler answers the sheet on Next and Back.
inline constexpr int PAGE_GO_ON = 0;
inline constexpr int PAGE_STAY = -1;

// One run of a page's data exchange: controls into members (save) or members into controls.
class DataExchange {
  public:
    DataExchange(PropertyPage& page, bool save) : page_(page), save_(save) {}
    bool saving() const { return save_; }

    void ListIndex(int id, std::int32_t& index);  // selected item, -1 for none
    void Text(int id, std::string& text);
    void Check(int id, std::int32_t& state);  // 1 checked; a state other than 0..2 pushes 0

  private:
    PropertyPage& page_;
    bool save_;
};

class PropertyPage : public QWidget {
  public:
    explicit PropertyPage(const DialogTemplate& dialogTemplate);

    QWidget* Control(int id) const;
    template <typename Widget>
    Widget* ControlAs(int id) const {
        return qobject_cast<Widget*>(Control(id));
    }
    QSize templateSize() const { return templateSize_; }
    const DialogUnits& units() const { return units_; }

    // Runs the page's data exchange; save is true for controls into members.
    bool UpdateData(bool save);

    // The sheet creates a page on its first activation.
    bool created() const { return created_; }
    void Create(PropertySheet& sheet);
    PropertySheet* sheet() const { return sheet_; }

    virtual void OnSetActive();
    virtual int OnWizardNext() { return PAGE_GO_ON; }
    virtual int OnWizardBack() { return PAGE_GO_ON; }
    virtual bool OnWizardFinish() { return true; }
    virtual void OnCancel() {}

  protected:
    // Pushes the members into the controls, as dialogs do when they are created.
    virtual void OnInitDialog();
    virtual void DoDataExchange(DataExchange&) {}

  private:
    DialogUnits units_;
    QSize templateSize_;
    std::map<int, QWidget*> controls_;
    PropertySheet* sheet_ = nullptr;
    bool created_ = false;
    bool firstSetActive_ = true;
};

}  // namespace stb
