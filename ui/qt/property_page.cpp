// Pages of the sheet layer: controls from the template, data exchange, default handlers.
#include "ui/qt/property_page.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "ui/qt/dialog_builder.h"

namespace stb {

void DataExchange::ListIndex(int id, std::int32_t& index) {
    auto* list = page_.ControlAs<QComboBox>(id);
    if (list == nullptr) {
        return;
    }
    if (save_) {
        index = list->currentIndex();
    } else {
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    }
}

void DataExchange::Text(int id, std::string& text) {
    QWidget* control = page_.Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (save_) {
            text = edit->text().toStdString();
        } else {
            edit->setText(QString::fromStdString(text));
        }
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        if (save_) {
            text = label->text().toStdString();
        } else {
            label->setText(QString::fromStdString(text));
        }
    }
}

void DataExchange::Check(int id, std::int32_t& state) {
    auto* button = page_.ControlAs<QAbstractButton>(id);
    if (button == nullptr) {
        return;
    }
    if (save_) {
        state = button->isChecked() ? 1 : 0;
        return;
    }
    constexpr std::int32_t INDETERMINATE = 2;
    const std::int32_t pushed = state >= 0 && state <= INDETERMINATE ? state : 0;
    // The members, not the group, decide: a radio's group would refuse to uncheck its only
    // checked button.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(pushed == 1);
    button->setAutoExclusive(exclusive);
}

PropertyPage::PropertyPage(const DialogTemplate& dialogTemplate)
    : units_(DialogUnits::ForFont(DialogFont())) {
    setFont(DialogFont());
    templateSize_ = QSize(units_.X(dialogTemplate.widthDu), units_.Y(dialogTemplate.heightDu));
    controls_ = BuildControls(*this, dialogTemplate, units_);
}

QWidget* PropertyPage::Control(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

bool PropertyPage::UpdateData(bool save) {
    DataExchange exchange(*this, save);
    DoDataExchange(exchange);
    return true;
}

void PropertyPage::Create(PropertySheet& sheet) {
    if (created_) {
        return;
    }
    sheet_ = &sheet;
    created_ = true;
    OnInitDialog();
}

void PropertyPage::OnInitDialog() {
    UpdateData(false);
}

void PropertyPage::OnSetActive() {
    // The first activation follows creation, which has pushed the members already.
    if (firstSetActive_) {
        firstSetActive_ = false;
    } else {
        UpdateData(false);
    }
}

}  // namespace stb
