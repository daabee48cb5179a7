// The templates' drop-down lists: a combo box that tells its page when the person opens it (so
// the page can read its items again first) and that may show a shorter text when closed than
// the item's text in the open list.
#pragma once

#include <QComboBox>
#include <QString>
#include <functional>

namespace stb {

class DropDownList : public QComboBox {
  public:
    // Item data under this role, when set, is what the closed box shows for the item.
    static constexpr int CLOSED_TEXT_ROLE = Qt::UserRole + 1;

    explicit DropDownList(QWidget* parent) : QComboBox(parent) {}

    // Runs just before the list opens.
    void OnOpening(std::function<void()> opening) { opening_ = std::move(opening); }

    // What the closed box shows now: the current item's closed text, else its text.
    QString closedText() const;

    void showPopup() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void()> opening_;
};

}  // namespace stb
