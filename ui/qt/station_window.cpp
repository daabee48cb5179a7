// The station window's controls and table on Qt Widgets.
#include "ui/qt/station_window.h"

#include <QBrush>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "station/bay_status.h"
#include "ui/qt/ending_signals.h"
#include "ui/qt/message_boxes.h"
#include "ui/station/station_texts.h"

namespace stb {
namespace {

constexpr int WINDOW_WIDTH = 980;
constexpr int WINDOW_HEIGHT = 620;
constexpr int PROGRESS_WIDTH = 160;
// Room around a cell's text, as the header gives its own, in pixels.
constexpr int CELL_MARGIN = 24;

QString ToQ(const std::string& text) {
    return QString::fromStdString(text);
}

// The length is passed along because a string_view need not end in a zero byte.
QString ToQ(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Without this overload a plain literal would convert equally well to std::string and
// std::string_view, and the call would be ambiguous.
QString ToQ(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

StationWindow::StationWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(ToQ(STATION_TITLE));
    resize(WINDOW_WIDTH, WINDOW_HEIGHT);

    imagePath_ = new QLineEdit(this);
    imagePath_->setReadOnly(true);
    browse_ = new QPushButton(ToQ(BROWSE_TEXT), this);
    snText_ = new QLabel(this);
    typeList_ = new QComboBox(this);
    answerYes_ = new QCheckBox(ToQ(ANSWER_YES_TEXT), this);
    readBack_ = new QCheckBox(ToQ(READ_BACK_TEXT), this);
    portList_ = new QListWidget(this);
    refresh_ = new QPushButton(ToQ(REFRESH_TEXT), this);
    startAll_ = new QPushButton(ToQ(START_ALL_TEXT), this);
    stopAll_ = new QPushButton(ToQ(STOP_ALL_TEXT), this);
    table_ = new QTableWidget(0, COLUMN_COUNT, this);
    totals_ = new QLabel(this);
    recordNotes_ = new QLabel(this);
    recordNotes_->setTextFormat(Qt::PlainText);
    recordNotes_->setWordWrap(true);
    recordNotes_->hide();

    auto* choice = new QGridLayout;
    choice->addWidget(new QLabel(ToQ(IMAGE_LABEL), this), 0, 0);
    choice->addWidget(imagePath_, 0, 1);
    choice->addWidget(browse_, 0, 2);
    choice->addWidget(new QLabel(ToQ(SN_LABEL), this), 1, 0);
    choice->addWidget(snText_, 1, 1);
    choice->addWidget(new QLabel(ToQ(UPGRADE_TYPE_LABEL), this), 2, 0);
    choice->addWidget(typeList_, 2, 1);
    auto* jobChoices = new QHBoxLayout;
    jobChoices->addWidget(answerYes_);
    jobChoices->addWidget(readBack_);
    jobChoices->addStretch();
    choice->addLayout(jobChoices, 3, 1);
    choice->addWidget(new QLabel(ToQ(PORTS_LABEL), this), 4, 0, Qt::AlignTop);
    choice->addWidget(portList_, 4, 1);
    choice->addWidget(refresh_, 4, 2, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(startAll_);
    buttons->addWidget(stopAll_);
    buttons->addStretch();
    buttons->addWidget(totals_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addLayout(buttons);
    layout->addWidget(table_, 1);
    layout->addWidget(recordNotes_);

    for (int column = 0; column < COLUMN_COUNT; ++column) {
        table_->setHorizontalHeaderItem(column, new QTableWidgetItem(ToQ(BAY_HEADERS[column])));
    }
    // Sized once for the widest text each column can take, so that the bars stay where they are
    // as states and counts change; the label and device are sized to the bays when made.
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    const QFontMetrics metrics = table_->fontMetrics();
    int stateWidth = metrics.horizontalAdvance(ToQ(BAY_HEADERS[STATE]));
    for (BayState state : ALL_BAY_STATES) {
        stateWidth = std::max(stateWidth, metrics.horizontalAdvance(ToQ(BayStateName(state))));
    }
    header->resizeSection(STATE, stateWidth + CELL_MARGIN);
    header->resizeSection(PROGRESS, PROGRESS_WIDTH);
    for (int column : {DONE, FAILED}) {
        const int width = std::max(metrics.horizontalAdvance(ToQ(BAY_HEADERS[column])),
                                   metrics.horizontalAdvance(ToQ(WIDEST_COUNT)));
        header->resizeSection(column, width + CELL_MARGIN);
    }
    int buttonWidth = 0;
    for (const char* text : BAY_BUTTON_TEXTS) {
        buttonWidth = std::max(buttonWidth, metrics.horizontalAdvance(ToQ(text)));
    }
    header->resizeSection(BUTTON, buttonWidth + 2 * CELL_MARGIN);
    header->setSectionResizeMode(RESULT, QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(browse_, &QPushButton::clicked, this, [this] { logic_.OnBrowse(); });
    connect(refresh_, &QPushButton::clicked, this, [this] { logic_.RefreshPorts(); });
    connect(answerYes_, &QCheckBox::toggled, this, [this](bool yes) { logic_.SetAnswerYes(yes); });
    connect(readBack_, &QCheckBox::toggled, this, [this](bool yes) { logic_.SetReadBack(yes); });
    connect(startAll_, &QPushButton::clicked, this, [this] { logic_.StartAll(); });
    connect(stopAll_, &QPushButton::clicked, this, [this] { logic_.StopAll(); });
    logic_.OnWindowCreated();
}

// The child widgets are deleted by the QWidget base, which is destroyed after the members, so the
// raw pointers need no delete here.
StationWindow::~StationWindow() = default;

void StationWindow::WatchEndingSignals() {
    endingSignals_ = std::make_unique<EndingSignals>([this](int) { logic_.OnSessionEnding(); });
}

void StationWindow::CloseWindow() {
    close();
}

void StationWindow::closeEvent(QCloseEvent* event) {
    if (logic_.RequestClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

// Enable uses the result without a check, so a control passed to it needs a case in this switch.
QWidget* StationWindow::Control(StationControl control) const {
    switch (control) {
        case StationControl::Browse:
            return browse_;
        case StationControl::TypeList:
            return typeList_;
        case StationControl::AnswerYes:
            return answerYes_;
        case StationControl::ReadBack:
            return readBack_;
        case StationControl::PortList:
            return portList_;
        case StationControl::Refresh:
            return refresh_;
        case StationControl::StartAll:
            return startAll_;
        case StationControl::StopAll:
            return stopAll_;
    }
    return nullptr;
}

void StationWindow::SetImagePath(const std::string& path) {
    imagePath_->setText(ToQ(path));
}

void StationWindow::SetSnText(const std::string& text) {
    snText_->setText(ToQ(text));
}

void StationWindow::SetTypeList(const std::vector<std::string>& items, int item) {
    typeList_->clear();
    for (const std::string& text : items) {
        typeList_->addItem(ToQ(text));
    }
    // Adding the first entry to an empty box makes it current, so the wanted index is set after
    // the loop; -1 leaves nothing chosen.
    typeList_->setCurrentIndex(item);
}

// Gives -1 while the list is empty or nothing is chosen.
int StationWindow::SelectedType() const {
    return typeList_->currentIndex();
}

void StationWindow::SetPortList(const std::vector<std::string>& items, std::size_t rowsShown) {
    portList_->clear();
    for (const std::string& text : items) {
        auto* item = new QListWidgetItem(ToQ(text), portList_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // A row as the list draws it, check box and all; an empty list has none to ask.
    const int row = items.empty() ? fontMetrics().height() : portList_->sizeHintForRow(0);
    portList_->setFixedHeight(row * static_cast<int>(rowsShown) + 2 * portList_->frameWidth());
}

void StationWindow::CheckPort(std::size_t item, bool checked) {
    if (QListWidgetItem* port = portList_->item(static_cast<int>(item))) {
        port->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

// An index beyond the list counts as not checked.
bool StationWindow::PortChecked(std::size_t item) const {
    const QListWidgetItem* port = portList_->item(static_cast<int>(item));
    return port != nullptr && port->checkState() == Qt::Checked;
}

void StationWindow::Enable(StationControl control, bool enabled) {
    Control(control)->setEnabled(enabled);
}

// Fills every row afresh, including rows that were there before. The table owns what it is given
// and deletes the item or widget being replaced, so pointers to earlier cells, bars or buttons
// must not be kept across a call.
void StationWindow::SetBayRows(std::size_t rows) {
    table_->setRowCount(static_cast<int>(rows));
    for (std::size_t k = 0; k < rows; ++k) {
        const int row = static_cast<int>(k);
        // PROGRESS and BUTTON are left out: they hold widgets instead of items, so SetBayCell has
        // no effect on them.
        for (int column : {LABEL, DEVICE, STATE, DONE, FAILED, RESULT}) {
            table_->setItem(row, column, new QTableWidgetItem);
        }
        auto* bar = new QProgressBar(table_);
        bar->setRange(0, 100);
        table_->setCellWidget(row, PROGRESS, bar);
        auto* button = new QPushButton(table_);
        // k is captured by value because the click comes long after the loop has ended. The row
        // number thus serves as the bay's index.
        connect(button, &QPushButton::clicked, this, [this, k] { logic_.ToggleBay(k); });
        table_->setCellWidget(row, BUTTON, button);
    }
}

void StationWindow::SetBayCell(std::size_t row, Column column, const std::string& text) {
    if (QTableWidgetItem* cell = table_->item(static_cast<int>(row), column)) {
        cell->setText(ToQ(text));
    }
}

void StationWindow::SetBayTint(std::size_t row, BayTint tint) {
    QTableWidgetItem* cell = table_->item(static_cast<int>(row), STATE);
    if (cell == nullptr) {
        return;
    }
    const std::optional<TintColour> colour = ColourOf(tint);
    // An empty brush takes the cell back to the table's normal background.
    cell->setBackground(colour ? QBrush(QColor(colour->red, colour->green, colour->blue))
                               : QBrush());
}

void StationWindow::SetBayProgress(std::size_t row, int percent) {
    auto* bar = qobject_cast<QProgressBar*>(table_->cellWidget(static_cast<int>(row), PROGRESS));
    if (bar == nullptr) {
        return;
    }
    if (percent >= 0) {
        bar->setValue(percent);
    } else {
        // A negative percent means there is no progress to show: reset leaves the bar without a
        // percentage, whereas 0 shows an empty bar at 0%.
        bar->reset();
    }
}

QPushButton* StationWindow::bayButton(std::size_t index) const {
    return qobject_cast<QPushButton*>(table_->cellWidget(static_cast<int>(index), BUTTON));
}

void StationWindow::SetBayButtonText(std::size_t row, const std::string& text) {
    if (QPushButton* button = bayButton(row)) {
        button->setText(ToQ(text));
    }
}

void StationWindow::EnableBayButton(std::size_t row, bool enabled) {
    if (QPushButton* button = bayButton(row)) {
        button->setEnabled(enabled);
    }
}

// Call it after the labels and devices are set: the columns are measured now and do not follow
// later text.
void StationWindow::FitBayColumns() {
    table_->resizeColumnToContents(LABEL);
    table_->resizeColumnToContents(DEVICE);
}

void StationWindow::SetTotals(const std::string& text) {
    totals_->setText(ToQ(text));
}

void StationWindow::SetRecordNotes(const std::string& text) {
    recordNotes_->setText(ToQ(text));
    // A hidden label takes no room in the layout, so the table gets the space back.
    recordNotes_->setVisible(!text.empty());
}

BoxAnswer StationWindow::ShowBox(const BoxRequest& box) {
    // The stb:: is needed: the member's name hides the free function, and a bare call would look
    // up this member.
    return stb::ShowBox(this, box);
}

void StationWindow::ShowBoxBeside(const BoxRequest& box) {
    stb::ShowBoxBeside(this, box);
}

std::optional<std::string> StationWindow::ChooseFile(const FileRequest& request) {
    QFileDialog dialog(this, ToQ(request.caption), ToQ(request.startFolder));
    dialog.setNameFilter(ToQ(request.filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A cancelled dialog gives nullopt, which keeps it apart from a chosen path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

// Work is queued even when the caller is on the window's own thread, so it runs after the current
// handler has returned, and not at all if the window is destroyed first.
void StationWindow::Post(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

}  // namespace stb
