// The sheet layer's window, navigation and buttons.
#include "ui/qt/property_sheet.h"

#include <QCloseEvent>
#include <QFrame>
#include <algorithm>

#include "ui/qt/dialog_builder.h"
#include "ui/qt/dialog_units.h"

namespace stb {
namespace {

// Margins and button sizes in dialog units, as the platform's wizard sheets space them.
constexpr int SHEET_MARGIN_DU = 7;
constexpr int BUTTON_WIDTH_DU = 50;
constexpr int BUTTON_HEIGHT_DU = 14;
constexpr int BUTTON_GAP_DU = 7;
constexpr int SEPARATOR_GAP_DU = 7;

}  // namespace

// Creates and wires the four buttons; pages come later through AddPage, and nothing is placed
// until Open.
PropertySheet::PropertySheet(const QString& caption, QWidget* parent, int startPage)
    : QDialog(parent), stack_(new QStackedWidget(this)), startPage_(startPage) {
    setWindowTitle(caption);
    setFont(DialogFont());
    const struct {
        WizardButton id;
        void (PropertySheet::*press)();
    } buttons[] = {
        {WizardButton::Back, &PropertySheet::PressBack},
        {WizardButton::Next, &PropertySheet::PressNext},
        {WizardButton::Finish, &PropertySheet::PressFinish},
        {WizardButton::Cancel, &PropertySheet::PressCancel},
    };
    for (const auto& button : buttons) {
        auto* widget = new QPushButton(this);
        widget->setProperty(CONTROL_ID_PROPERTY, static_cast<int>(button.id));
        // Push buttons in a dialog are auto-default, so a focused one would take Enter from Next,
        // the default set below.
        widget->setAutoDefault(false);
        connect(widget, &QPushButton::clicked, this, button.press);
        buttons_[button.id] = widget;
    }
    buttons_[WizardButton::Next]->setDefault(true);
}

// Add pages before Open, which sizes the window from them once. The stack becomes the page's Qt
// parent.
void PropertySheet::AddPage(PropertyPage& page) {
    pages_.push_back(&page);
    stack_->addWidget(&page);
}

PropertyPage* PropertySheet::Page(int index) const {
    return index >= 0 && index < pageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

QPushButton* PropertySheet::Button(WizardButton id) const {
    // The constructor fills the map; at throws for an id it did not put there.
    return buttons_.at(id);
}

void PropertySheet::EnableButton(WizardButton id, bool enabled) {
    Button(id)->setEnabled(enabled);
}

void PropertySheet::SetActivePage(int index) {
    PropertyPage* page = Page(index);
    // An index out of range is ignored, so Next on the last page and Back on the first leave the
    // page as it is even when the handler agrees.
    if (page == nullptr || index == activeIndex_ || closing_) {
        return;
    }
    page->Create();
    // Set after Create but before OnSetActive: OnInitDialog still sees the old index, OnSetActive
    // the new one.
    activeIndex_ = index;
    stack_->setCurrentWidget(page);
    page->handlers().OnSetActive();
}

void PropertySheet::LayOut() {
    const DialogUnits units = DialogUnits::ForFont(DialogFont());
    QSize pageSize;
    for (const PropertyPage* page : pages_) {
        // Takes the largest width and the largest height separately, so every page fits and the
        // window keeps one size.
        pageSize = pageSize.expandedTo(page->templateSize());
    }
    const int margin = units.X(SHEET_MARGIN_DU);
    const int top = units.Y(SHEET_MARGIN_DU);
    stack_->setGeometry(margin, top, pageSize.width(), pageSize.height());

    // At a base height of 16, Y(7) is 14, so the line lies 7 pixels below the pages and the
    // buttons start 14 below the line.
    const int separatorY = top + pageSize.height() + units.Y(SEPARATOR_GAP_DU) / 2;
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(margin, separatorY, pageSize.width(), 2);

    const int buttonWidth = units.X(BUTTON_WIDTH_DU);
    const int buttonHeight = units.Y(BUTTON_HEIGHT_DU);
    const int gap = units.X(BUTTON_GAP_DU);
    const int buttonY = separatorY + units.Y(SEPARATOR_GAP_DU);
    const int width = margin + pageSize.width() + margin;
    // Right to left: Cancel, Finish, then Next with Back against it.
    int x = width - margin - buttonWidth;
    Button(WizardButton::Cancel)->setGeometry(x, buttonY, buttonWidth, buttonHeight);
    // At a base width of 8 the step is 14 + 100 = 114 pixels.
    x -= gap + buttonWidth;
    Button(WizardButton::Finish)->setGeometry(x, buttonY, buttonWidth, buttonHeight);
    x -= gap + buttonWidth;
    Button(WizardButton::Next)->setGeometry(x, buttonY, buttonWidth, buttonHeight);
    x -= buttonWidth;
    Button(WizardButton::Back)->setGeometry(x, buttonY, buttonWidth, buttonHeight);
    setFixedSize(width, buttonY + buttonHeight + units.Y(SHEET_MARGIN_DU));
}

void PropertySheet::Open() {
    if (opened_) {
        return;
    }
    opened_ = true;
    LayOut();
    // The start page's OnInitDialog and OnSetActive run here, before the sheet's own OnInitDialog,
    // and all of them before the window is shown.
    SetActivePage(startPage_);
    OnInitDialog();
    show();
}

int PropertySheet::DoModal() {
    Open();
    // Returns what CloseWithResult hands to done: Accepted after Finish, Rejected after Cancel.
    return exec();
}

void PropertySheet::PressBack() {
    PropertyPage* page = Page(activeIndex_);
    // The Press methods can also be called directly, so a disabled button has to be honoured here
    // and not just by the widget.
    if (page == nullptr || !Button(WizardButton::Back)->isEnabled()) {
        return;
    }
    if (page->handlers().OnWizardBack() == PAGE_GO_ON) {
        SetActivePage(activeIndex_ - 1);
    }
}

void PropertySheet::PressNext() {
    PropertyPage* page = Page(activeIndex_);
    if (page == nullptr || !Button(WizardButton::Next)->isEnabled()) {
        return;
    }
    if (page->handlers().OnWizardNext() == PAGE_GO_ON) {
        // activeIndex_ is read after the handler has run, so a handler that changes the page
        // itself must not also return PAGE_GO_ON, or the sheet moves on from the new page.
        SetActivePage(activeIndex_ + 1);
    }
}

void PropertySheet::PressFinish() {
    PropertyPage* page = Page(activeIndex_);
    if (page == nullptr || !Button(WizardButton::Finish)->isEnabled()) {
        return;
    }
    if (page->handlers().OnWizardFinish()) {
        CloseWithResult(QDialog::Accepted);
    }
}

void PropertySheet::PressCancel() {
    if (closing_ || !Button(WizardButton::Cancel)->isEnabled()) {
        return;
    }
    // Every page created so far hears of the cancel, whichever is on view.
    for (PropertyPage* page : pages_) {
        if (page->created()) {
            // Pages are told, not asked: the sheet closes after the loop. Pages never created are
            // skipped, as their OnInitDialog has not run.
            page->handlers().OnCancel();
        }
    }
    CloseWithResult(QDialog::Rejected);
}

void PropertySheet::CloseWithResult(int result) {
    if (closing_) {
        return;
    }
    // Set before OnClosing and done, so a close, cancel or page change arriving during them finds
    // the sheet already closing.
    closing_ = true;
    OnClosing();
    done(result);
}

void PropertySheet::reject() {
    // Escape: the Cancel button's handling, and nothing while Cancel is disabled.
    PressCancel();
}

void PropertySheet::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
    OnCloseAsked();
}

}  // namespace stb
