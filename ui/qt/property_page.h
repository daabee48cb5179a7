// One page of the wizard-sheet layer: a child widget built from its dialog template, found by
// control id, that passes what happens on it to its page handlers: its creation and activation,
// Next, Back, Finish and Cancel from the sheet, the person's clicks on its buttons and the
// opening of its drop-down lists.
#pragma once

#include <QWidget>
#include <map>

#include "ui/qt/dialog_units.h"
#include "ui/wizard/dialog_templates.h"
#include "ui/wizard/wizard_face.h"

namespace stb {

class PropertyPage : public QWidget {
  public:
    PropertyPage(const DialogTemplate& dialogTemplate, PageHandlers& handlers);

    QWidget* Control(int id) const;
    template <typename Widget>
    Widget* ControlAs(int id) const {
        return qobject_cast<Widget*>(Control(id));
    }
    QSize templateSize() const { return templateSize_; }
    const DialogUnits& units() const { return units_; }
    PageHandlers& handlers() const { return handlers_; }

    // The sheet creates a page on its first activation.
    bool created() const { return created_; }
    void Create();

  private:
    DialogUnits units_;
    QSize templateSize_;
    std::map<int, QWidget*> controls_;
    PageHandlers& handlers_;
    bool created_ = false;
};

}  // namespace stb
