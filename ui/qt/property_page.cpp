// Pages of the sheet layer: controls from the template, and what happens on them.
#include "ui/qt/property_page.h"

#include <QAbstractButton>

#include "ui/qt/dialog_builder.h"
#include "ui/qt/drop_down_list.h"

namespace stb {

// Builds the template's controls and forwards their events to the handlers by control id.
// Construction does not call OnInitDialog; Create does, and just once. The handlers are held by
// reference, so they must outlive the page's use of them.
PropertyPage::PropertyPage(const DialogTemplate& dialogTemplate, PageHandlers& handlers)
    : units_(DialogUnits::ForFont(DialogFont())), handlers_(handlers) {
    setFont(DialogFont());
    templateSize_ = QSize(units_.X(dialogTemplate.widthDu), units_.Y(dialogTemplate.heightDu));
    controls_ = BuildControls(*this, dialogTemplate, units_);
    for (const auto& [id, control] : controls_) {
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            connect(button, &QAbstractButton::clicked, this,
                    [this, id = id] { handlers_.OnClicked(id); });
        } else if (auto* list = dynamic_cast<DropDownList*>(control)) {
            // The list holds one callback, so a later OnOpening call on it replaces this one.
            list->OnOpening([this, id = id] { handlers_.OnListOpening(id); });
        }
    }
}

QWidget* PropertyPage::Control(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

void PropertyPage::Create() {
    if (created_) {
        return;
    }
    // Set first, so a Create reached from inside OnInitDialog does nothing.
    created_ = true;
    handlers_.OnInitDialog();
}

}  // namespace stb
