// Data exchange over the face, and the handlers every page shares.
#include "ui/wizard/page_logic.h"

namespace stb {

void DataExchange::ListIndex(int id, std::int32_t& index) {
    if (save_) {
        index = face_.SelectedItem(page_, id);
    } else {
        face_.SelectItem(page_, id, index);
    }
}

void DataExchange::Text(int id, std::string& text) {
    if (save_) {
        text = face_.Text(page_, id);
    } else {
        face_.SetText(page_, id, text);
    }
}

void DataExchange::Check(int id, std::int32_t& state) {
    if (save_) {
        state = face_.Checked(page_, id) ? 1 : 0;
        return;
    }
    constexpr std::int32_t INDETERMINATE = 2;
    const std::int32_t pushed = state >= 0 && state <= INDETERMINATE ? state : 0;
    face_.Check(page_, id, pushed == 1);
}

void PageLogic::UpdateData(bool save) {
    DataExchange exchange(face_, page_, save);
    DoDataExchange(exchange);
}

void PageLogic::OnInitDialog() {
    UpdateData(false);
}

void PageLogic::OnSetActive() {
    // The first activation follows creation, which has pushed the members already.
    if (firstSetActive_) {
        firstSetActive_ = false;
    } else {
        UpdateData(false);
    }
}

}  // namespace stb
