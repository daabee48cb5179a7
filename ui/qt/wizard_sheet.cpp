// The wizard's Qt face: its controls by id, boxes, file dialogs, timers and posts.
#include "ui/qt/wizard_sheet.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>

#include <cstdio>

#include "ui/qt/dialog_builder.h"
#include "ui/qt/drop_down_list.h"
#include "ui/qt/ending_signals.h"
#include "ui/qt/last_folder.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/side_pictures.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {
namespace {

// How often an end that waits for a burn looks whether the wizard may end now, in ms.
constexpr int END_RETRY_MS = 100;
constexpr const char* END_AFTER_BURN_TEXT =
    "A receiver's flash is being burnt: the wizard ends when the burn has ended.";

// Carries out on Qt widgets what the wizard's logic asks for, and passes the sheet's creation and
// closing back to it. A request naming a control by id goes through ControlOf; where that finds
// none, setters do nothing and getters answer empty, false or -1. Texts cross as UTF-8 std::string
// and are converted at the widget. Timers are kept by id in timers_, and Post queues work on Qt's
// event loop for the sheet's thread. The logic is built before the pages, which take their
// handlers from it, and goes before them.
QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

WizardSheet::WizardSheet(const QString& caption, QWidget* parent, int startPage)
    : PropertySheet(caption, parent, startPage),
      logic_(std::make_unique<WizardLogic>(*this)),
      setupPage_(SetupPageTemplate(), logic_->Page(WizardPage::Setup)),
      transferPage_(TransferPageTemplate(), logic_->Page(WizardPage::Transfer)),
      burnPage_(BurnPageTemplate(), logic_->Page(WizardPage::Burn)) {
    // The order must follow the values of WizardPage: ControlOf, SetActivePage and ActivePage cast
    // between that enum and the page's index.
    AddPage(setupPage_);
    AddPage(transferPage_);
    AddPage(burnPage_);
}

WizardSheet::~WizardSheet() {
    // Without this reset the pages, declared after logic_, would be destroyed while the logic
    // still lived.
    logic_.reset();
}

void WizardSheet::WatchEndingSignals() {
    endingSignals_ = std::make_unique<EndingSignals>([this](int) { RequestEnd(); });
}

bool WizardSheet::TryToEnd() {
    if (!holds_.empty()) {
        return false;  // a reboot is under way
    }
    const bool cancel = Button(WizardButton::Cancel)->isEnabled();
    if (ActivePage() == WizardPage::Burn && !cancel) {
        // After a failed burn Finish reboots the receiver and ends; during the burn, and after a
        // good one until its reboot is done, nothing may end the wizard.
        if (Button(WizardButton::Finish)->isEnabled() && !WorkerRunning()) {
            PressFinish();
            return true;
        }
        return false;
    }
    if (cancel) {
        PressCancel();
        return true;
    }
    return false;
}

void WizardSheet::RequestEnd() {
    if (endAsked_) {
        std::fprintf(stderr, "%s: %s\n", APPLICATION_TITLE, END_AFTER_BURN_TEXT);
        return;
    }
    if (TryToEnd()) {
        return;
    }
    endAsked_ = true;
    BoxRequest box;
    box.caption = APPLICATION_TITLE;
    box.text = END_AFTER_BURN_TEXT;
    box.icon = MessageIcon::Exclamation;
    ShowBoxBeside(box);
    endRetry_.setInterval(END_RETRY_MS);
    QObject::connect(&endRetry_, &QTimer::timeout, this, [this] {
        if (TryToEnd()) {
            endRetry_.stop();
        }
    });
    endRetry_.start();
}

void WizardSheet::OnInitDialog() {
    PropertySheet::OnInitDialog();
    logic_->OnSheetCreated();
}

void WizardSheet::OnClosing() {
    logic_->OnClosing();
}

QWidget* WizardSheet::ControlOf(WizardPage page, int id) const {
    const PropertyPage* owner = Page(static_cast<int>(page));
    // A page has no controls to hand out until it is created, so what is set on it earlier is
    // lost, not kept for later.
    return owner != nullptr && owner->created() ? owner->Control(id) : nullptr;
}

void WizardSheet::SetText(WizardPage page, int id, const std::string& text) {
    QWidget* control = ControlOf(page, id);
    // qobject_cast gives null for a null control as well as for another type, so a missing control
    // falls through every branch.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(ToQt(text));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(ToQt(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(ToQt(text));
    }
}

std::string WizardSheet::Text(WizardPage page, int id) const {
    QWidget* control = ControlOf(page, id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text().toStdString();
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text().toStdString();
    }
    // A drop-down answers with its selected item's text; SetText has no such branch, so its
    // selection changes through SelectItem.
    if (auto* list = qobject_cast<QComboBox*>(control)) {
        return list->currentText().toStdString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text().toStdString();
    }
    return {};
}

void WizardSheet::Show(WizardPage page, int id, bool shown) {
    if (QWidget* control = ControlOf(page, id)) {
        control->setVisible(shown);
    }
}

bool WizardSheet::Shown(WizardPage page, int id) const {
    const QWidget* control = ControlOf(page, id);
    // isHidden rather than isVisible: a control on a page that is not in front is not visible, yet
    // still counts as shown here unless it was itself hidden.
    return control != nullptr && !control->isHidden();
}

void WizardSheet::Enable(WizardPage page, int id, bool enabled) {
    if (QWidget* control = ControlOf(page, id)) {
        control->setEnabled(enabled);
    }
}

void WizardSheet::Check(WizardPage page, int id, bool checked) {
    auto* button = ControlAs<QAbstractButton>(page, id);
    if (button == nullptr) {
        return;
    }
    // The members, not the group, decide: a radio's group would refuse to uncheck its only
    // checked button.
    const bool exclusive = button->autoExclusive();
    // With auto-exclusion off, checking one radio does not uncheck its siblings either, so the
    // caller sets each of them.
    button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(exclusive);
}

bool WizardSheet::Checked(WizardPage page, int id) const {
    const auto* button = ControlAs<QAbstractButton>(page, id);
    return button != nullptr && button->isChecked();
}

void WizardSheet::SetListItems(WizardPage page, int id, const std::vector<ListItem>& items) {
    auto* list = ControlAs<QComboBox>(page, id);
    if (list == nullptr) {
        return;
    }
    list->clear();
    bool shortened = false;
    for (const ListItem& item : items) {
        list->addItem(ToQt(item.text));
        if (!item.closedText.empty()) {
            // The item just added is the last one, so its index is count() - 1.
            list->setItemData(list->count() - 1, ToQt(item.closedText),
                              DropDownList::CLOSED_TEXT_ROLE);
            shortened = true;
        }
    }
    // Qt selects the first item added to an empty list; this returns to no selection until
    // SelectItem is called.
    list->setCurrentIndex(-1);
    // The open list shows the whole items, which the closed box shortens.
    if (shortened) {
        list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0));
    }
}

void WizardSheet::SelectItem(WizardPage page, int id, int item) {
    if (auto* list = ControlAs<QComboBox>(page, id)) {
        // An index outside the list clears the selection: with three items, 2 selects the last,
        // while 3 or -1 selects none.
        list->setCurrentIndex(item >= 0 && item < list->count() ? item : -1);
    }
}

int WizardSheet::SelectedItem(WizardPage page, int id) const {
    const auto* list = ControlAs<QComboBox>(page, id);
    return list == nullptr ? -1 : list->currentIndex();
}

void WizardSheet::SetBarRange(WizardPage page, int id, int low, int high) {
    if (auto* bar = ControlAs<QProgressBar>(page, id)) {
        bar->setRange(low, high);
    }
}

// QProgressBar ignores a value outside its range, so on a 0 to 100 bar an unclamped 120 would
// leave the old position standing; clamped, it shows 100.
void WizardSheet::SetBarPosition(WizardPage page, int id, int position) {
    if (auto* bar = ControlAs<QProgressBar>(page, id)) {
        // A position outside the range goes to its nearer end, as the platform's bar does.
        bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
    }
}

void WizardSheet::SetPicture(WizardPage page, int resource, ReceiverLight light) {
    PropertyPage* owner = Page(static_cast<int>(page));
    if (owner == nullptr || !owner->created()) {
        return;
    }
    // Pictures are found by the resource number stored as a property, not by control id, so every
    // label showing that resource changes.
    for (QLabel* picture : owner->findChildren<QLabel*>()) {
        const QVariant shows = picture->property(PICTURE_RESOURCE_PROPERTY);
        // A label without the property yields an invalid QVariant, whose toInt() is 0; without
        // isValid() it would match resource 0.
        if (shows.isValid() && shows.toInt() == resource) {
            picture->setPixmap(SidePicture(resource, light));
        }
    }
}

void WizardSheet::SetWindowTitle(const std::string& title) {
    setWindowTitle(ToQt(title));
}

void WizardSheet::SetButtonText(WizardButton button, const std::string& text) {
    Button(button)->setText(ToQt(text));
}

void WizardSheet::EnableButton(WizardButton button, bool enabled) {
    // The base class must be named: an unqualified call would come back to this override without
    // end.
    PropertySheet::EnableButton(button, enabled);
}

bool WizardSheet::ButtonEnabled(WizardButton button) const {
    return Button(button)->isEnabled();
}

void WizardSheet::SetActivePage(WizardPage page) {
    PropertySheet::SetActivePage(static_cast<int>(page));
}

std::optional<WizardPage> WizardSheet::ActivePage() const {
    if (activeIndex() < 0) {
        return std::nullopt;
    }
    return static_cast<WizardPage>(activeIndex());
}

void WizardSheet::EndWizard(bool accepted) {
    CloseWithResult(accepted ? QDialog::Accepted : QDialog::Rejected);
}

BoxAnswer WizardSheet::ShowBox(const BoxRequest& box) {
    QWidget* owner = this;
    // The active page owns the box only when the request asks for it and there is such a page;
    // otherwise the sheet does.
    if (box.owner == MessageOwner::Page && Page(activeIndex()) != nullptr) {
        owner = Page(activeIndex());
    }
    // The stb:: prefix reaches the free function, which this member of the same name hides.
    return stb::ShowBox(owner, box);
}

void WizardSheet::ShowBoxBeside(const BoxRequest& box) {
    stb::ShowBoxBeside(this, box);
}

std::optional<std::string> WizardSheet::ChooseFile(const FileRequest& request) {
    QFileDialog dialog(Page(activeIndex()), ToQt(request.caption), ToQt(request.startFolder));
    dialog.setNameFilter(ToQt(request.filter));
    dialog.setDefaultSuffix(ToQt(request.defaultSuffix));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet; opening must not.
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

std::string WizardSheet::LastFolder() const {
    return StoredLastFolder().toStdString();
}

void WizardSheet::KeepLastFolder(const std::string& folder) {
    StoreLastFolder(ToQt(folder));
}

TimerId WizardSheet::StartTimer(std::uint32_t ms, std::function<void()> due) {
    // Ids count up from 1, so a late CancelTimer with an old id cannot hit a newer timer.
    const TimerId id = ++lastTimer_;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, due = std::move(due)] {
        const std::function<void()> run = due;  // the timer and this closure go now
        // Cancelled before run() is called, so the id is already forgotten when the work starts:
        // it may start another timer, and cancelling this one again does nothing.
        CancelTimer(id);
        run();
    });
    timers_[id] = timer;
    timer->start(static_cast<int>(ms));
    return id;
}

void WizardSheet::CancelTimer(TimerId timer) {
    const auto found = timers_.find(timer);
    // An id that has fired, was cancelled before or was never given out is ignored.
    if (found == timers_.end()) {
        return;
    }
    found->second->stop();
    // deleteLater, not delete: this also runs inside the timer's own timeout signal, where
    // deleting the sender and its closure at once would pull them from under the running call.
    found->second->deleteLater();
    timers_.erase(found);
}

void WizardSheet::Post(std::function<void()> work) {
    // Queued even when called on the sheet's own thread, so work never runs inside Post itself; Qt
    // drops what is still queued when the sheet is destroyed.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void WizardSheet::BeginInputHold() {
    // Holds nest: each call adds one, and EndInputHold releases the newest, ignoring a call with
    // none left.
    holds_.push_back(std::make_unique<InputHold>());
}

void WizardSheet::EndInputHold() {
    if (!holds_.empty()) {
        holds_.pop_back();
    }
}

}  // namespace stb
