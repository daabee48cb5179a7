// The station window's controls, the one-time choice of image, type, read-back and ports, and the
// table that follows the bays' events.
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
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "build_info.h"
#include "common/printable_text.h"
#include "image/upgrade_selection.h"
#include "job/job_messages.h"
#include "ui/qt/message_boxes.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {
namespace {

constexpr int WINDOW_WIDTH = 980;
constexpr int WINDOW_HEIGHT = 620;
constexpr int PORT_ROLE = Qt::UserRole;  // the port's place in ports_
constexpr int PORT_ROWS_SHOWN = 6;
constexpr int PROGRESS_WIDTH = 160;
// Room around a cell's text, as the header gives its own, in pixels.
constexpr int CELL_MARGIN = 24;
// The widest count a Done or Failed cell is sized for.
constexpr char WIDEST_COUNT[] = "99999";

const char* const HEADERS[StationWindow::COLUMN_COUNT] = {
    "Bay", "Device", "State", "Progress", "Done", "Failed", "Last result", ""};

constexpr char START_TEXT[] = "Start";
constexpr char STOP_TEXT[] = "Stop";
constexpr char STOPPING_TEXT[] = "Stopping";
constexpr char PROGRAM_NAME[] = "stbflash-station";

QString ToQ(const std::string& text) {
    return QString::fromStdString(text);
}

QString ToQ(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The state cell's colour: a result stays green or red until the next receiver answers, a
// device that cannot be used is amber; the rest keep the table's own.
QBrush StateBrush(BayState state) {
    switch (state) {
        case BayState::Done:
            return QColor(0xc8, 0xf0, 0xc8);
        case BayState::Failed:
            return QColor(0xf4, 0xc4, 0xc4);
        case BayState::NoDevice:
        case BayState::Unusable:
            return QColor(0xf8, 0xe0, 0xa8);
        case BayState::Idle:
        case BayState::Waiting:
        case BayState::Connecting:
        case BayState::Downloading:
        case BayState::Burning:
        case BayState::Verifying:
        case BayState::NoReceiver:
        case BayState::Stopped:
            break;
    }
    return {};
}

// The device, and what else is known of it: its stable name, or that it is simulated.
QString PortText(const PortInfo& port) {
    QString text = ToQ(port.device);
    if (!port.stableName.empty()) {
        text += QStringLiteral("  (%1)").arg(ToQ(port.stableName));
    } else if (port.simulated) {
        text += QStringLiteral("  (simulated receiver)");
    } else if (!port.description.empty()) {
        text += QStringLiteral("  (%1)").arg(ToQ(port.description));
    }
    return text;
}

}  // namespace

StationWindow::StationWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromLatin1(PROGRAM_NAME));
    resize(WINDOW_WIDTH, WINDOW_HEIGHT);

    imagePath_ = new QLineEdit(this);
    imagePath_->setReadOnly(true);
    browse_ = new QPushButton(QStringLiteral("Browse..."), this);
    snText_ = new QLabel(this);
    typeList_ = new QComboBox(this);
    answerYes_ = new QCheckBox(QStringLiteral("Answer the block-list question Yes"), this);
    readBack_ = new QCheckBox(QString::fromLatin1(READ_BACK_TEXT), this);
    portList_ = new QListWidget(this);
    refresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    startAll_ = new QPushButton(QStringLiteral("Start all"), this);
    stopAll_ = new QPushButton(QStringLiteral("Stop all"), this);
    stopAll_->setEnabled(false);
    table_ = new QTableWidget(0, COLUMN_COUNT, this);
    totals_ = new QLabel(this);
    recordNotes_ = new QLabel(this);
    recordNotes_->setTextFormat(Qt::PlainText);
    recordNotes_->setWordWrap(true);
    recordNotes_->hide();

    auto* choice = new QGridLayout;
    choice->addWidget(new QLabel(QStringLiteral("Image:"), this), 0, 0);
    choice->addWidget(imagePath_, 0, 1);
    choice->addWidget(browse_, 0, 2);
    choice->addWidget(new QLabel(QStringLiteral("SN:"), this), 1, 0);
    choice->addWidget(snText_, 1, 1);
    choice->addWidget(new QLabel(QStringLiteral("Upgrade Type:"), this), 2, 0);
    choice->addWidget(typeList_, 2, 1);
    auto* jobChoices = new QHBoxLayout;
    jobChoices->addWidget(answerYes_);
    jobChoices->addWidget(readBack_);
    jobChoices->addStretch();
    choice->addLayout(jobChoices, 3, 1);
    choice->addWidget(new QLabel(QStringLiteral("Ports:"), this), 4, 0, Qt::AlignTop);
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
        table_->setHorizontalHeaderItem(column,
                                        new QTableWidgetItem(QString::fromLatin1(HEADERS[column])));
    }
    // Sized once for the widest text each column can take, so that the bars stay where they are
    // as states and counts change; the label and device are sized to the bays when made.
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    const QFontMetrics metrics = table_->fontMetrics();
    int stateWidth = metrics.horizontalAdvance(QString::fromLatin1(HEADERS[STATE]));
    for (BayState state : ALL_BAY_STATES) {
        stateWidth = std::max(stateWidth, metrics.horizontalAdvance(ToQ(BayStateName(state))));
    }
    header->resizeSection(STATE, stateWidth + CELL_MARGIN);
    header->resizeSection(PROGRESS, PROGRESS_WIDTH);
    for (int column : {DONE, FAILED}) {
        const int width = std::max(metrics.horizontalAdvance(QString::fromLatin1(HEADERS[column])),
                                   metrics.horizontalAdvance(QString::fromLatin1(WIDEST_COUNT)));
        header->resizeSection(column, width + CELL_MARGIN);
    }
    int buttonWidth = 0;
    for (const char* text : {START_TEXT, STOP_TEXT, STOPPING_TEXT}) {
        buttonWidth = std::max(buttonWidth, metrics.horizontalAdvance(QString::fromLatin1(text)));
    }
    header->resizeSection(BUTTON, buttonWidth + 2 * CELL_MARGIN);
    header->setSectionResizeMode(RESULT, QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    portList_->setFixedHeight(fontMetrics().height() * PORT_ROWS_SHOWN);

    connect(browse_, &QPushButton::clicked, this, [this] { BrowseForImage(); });
    connect(refresh_, &QPushButton::clicked, this, [this] { RefreshPorts(); });
    connect(answerYes_, &QCheckBox::toggled, this, [this](bool yes) { job_.answerYes = yes; });
    connect(readBack_, &QCheckBox::toggled, this, [this](bool yes) { job_.readBack = yes; });
    connect(startAll_, &QPushButton::clicked, this, [this] { StartAll(); });
    connect(stopAll_, &QPushButton::clicked, this, [this] { StopAll(); });
    RefreshPorts();
    ShowTotals();
}

StationWindow::~StationWindow() {
    // The bays stop (a burn carries on to its end) before anything they report to goes away.
    station_.reset();
}

void StationWindow::closeEvent(QCloseEvent* event) {
    StopAll();
    station_.reset();
    event->accept();
}

void StationWindow::BrowseForImage() {
    QFileDialog dialog(this, QStringLiteral("Open"));
    dialog.setNameFilter(QString::fromLatin1(IMAGE_FILE_FILTER));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        OpenImage(dialog.selectedFiles().front().toStdString());
    }
}

bool StationWindow::OpenImage(const std::string& path) {
    PagePrompt prompt(*this, PROGRAM_NAME);
    const bool accepted = AcceptImage(path, job_.image, job_.table, prompt) == 1;
    imagePath_->setText(ToQ(job_.image.filePath));
    snText_->setText(ToQ(PrintableText(job_.image.snText)));
    typeList_->clear();
    for (const UpgradeTypeItem& item : job_.image.upgradeTypes) {
        typeList_->addItem(ToQ(item.text));
    }
    typeList_->setCurrentIndex(accepted ? 0 : -1);
    return accepted;
}

void StationWindow::RefreshPorts() {
    portList_->clear();
    ports_ = ListPorts();
    for (std::size_t k = 0; k < ports_.size(); ++k) {
        auto* item = new QListWidgetItem(PortText(ports_[k]), portList_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(PORT_ROLE, static_cast<int>(k));
    }
}

bool StationWindow::CheckPort(const std::string& device) {
    for (int row = 0; row < portList_->count(); ++row) {
        QListWidgetItem* item = portList_->item(row);
        if (ports_[static_cast<std::size_t>(item->data(PORT_ROLE).toInt())].device == device) {
            item->setCheckState(Qt::Checked);
            return true;
        }
    }
    return false;
}

bool StationWindow::MakeStation() {
    PagePrompt prompt(*this, PROGRAM_NAME);
    if (job_.image.upgradeTypes.empty() || typeList_->currentIndex() < 0) {
        prompt.ShowMessage({MessageOwner::Application, "Choose an image and its Upgrade Type.", "",
                            MessageIcon::Exclamation});
        return false;
    }
    std::vector<BayPort> bays;
    for (int row = 0; row < portList_->count(); ++row) {
        const QListWidgetItem* item = portList_->item(row);
        if (item->checkState() == Qt::Checked) {
            const PortInfo& port = ports_[static_cast<std::size_t>(item->data(PORT_ROLE).toInt())];
            bays.push_back(ParseBayPort(port.device, bays.size()));
        }
    }
    if (bays.empty()) {
        prompt.ShowMessage({MessageOwner::Application, "Check a port for each bay.", "",
                            MessageIcon::Exclamation});
        return false;
    }
    job_.image.typeIndex = typeList_->currentIndex();
    if (ChooseWhatToWrite(job_.image, job_.table, job_.writeBootLoader, prompt) != 1) {
        return false;
    }
    BayObserver& self = *this;
    station_ = std::make_unique<Station>(job_, bays, self);
    // No bay of an earlier station is left to hear the keepers made for it.
    records_.clear();
    for (std::size_t k = 0; k < bays.size(); ++k) {
        // The default records file, and the server its settings.conf names, as the wizard's.
        records_.push_back(std::make_unique<records::RecordsListener>(
            records::RecordsPlace{},
            records::RecordContext{PROGRAM_NAME, BUILD_VERSION, bays[k].label, job_.image.snText,
                                   true},
            [this](const std::string& note) { ReportRecordNote(note); }));
        station_->bay(k).AddListener(*records_.back());
    }
    // Chosen once: every bay copies the job as the station is made, so the image, the type, the
    // block-list answer, the read-back and the ports hold for every later start of a bay, until
    // Stop all has stopped them all.
    LockChoices(true);
    bayRunning_.assign(bays.size(), false);
    table_->setRowCount(static_cast<int>(bays.size()));
    for (std::size_t k = 0; k < bays.size(); ++k) {
        const int row = static_cast<int>(k);
        for (int column : {LABEL, DEVICE, STATE, DONE, FAILED, RESULT}) {
            table_->setItem(row, column, new QTableWidgetItem);
        }
        auto* bar = new QProgressBar(table_);
        bar->setRange(0, 100);
        table_->setCellWidget(row, PROGRESS, bar);
        auto* button = new QPushButton(table_);
        connect(button, &QPushButton::clicked, this, [this, k] { ToggleBay(k); });
        table_->setCellWidget(row, BUTTON, button);
        ShowBay(station_->bay(k).status(), false);
    }
    table_->resizeColumnToContents(LABEL);
    table_->resizeColumnToContents(DEVICE);
    return true;
}

void StationWindow::LockChoices(bool locked) {
    choicesLocked_ = locked;
    for (QWidget* choice : std::initializer_list<QWidget*>{browse_, typeList_, answerYes_,
                                                           readBack_, portList_, refresh_}) {
        choice->setEnabled(!locked);
    }
}

void StationWindow::UnlockOnceAllStopped() {
    if (!stoppingAll_ ||
        std::find(bayRunning_.begin(), bayRunning_.end(), true) != bayRunning_.end()) {
        return;
    }
    // Every bay has stopped: the choices are free again, and the next Start all makes the
    // station anew from them. The table keeps the results until then.
    stoppingAll_ = false;
    LockChoices(false);
    stopAll_->setEnabled(false);
    for (std::size_t k = 0; station_ && k < station_->size(); ++k) {
        bayButton(k)->setEnabled(false);
    }
}

bool StationWindow::StartAll() {
    if (!choicesLocked_ && !MakeStation()) {
        return false;
    }
    stoppingAll_ = false;
    for (std::size_t k = 0; k < station_->size(); ++k) {
        if (station_->bay(k).Start()) {
            ShowBay(station_->bay(k).status(), true);
        }
    }
    stopAll_->setEnabled(true);
    return true;
}

void StationWindow::StopAll() {
    if (!station_ || !choicesLocked_) {
        return;
    }
    stoppingAll_ = true;
    for (std::size_t k = 0; k < station_->size(); ++k) {
        if (station_->bay(k).running()) {
            StopBay(k);
        }
    }
    UnlockOnceAllStopped();
}

void StationWindow::StopBay(std::size_t index) {
    station_->bay(index).RequestStop();
    QPushButton* button = bayButton(index);
    button->setText(QString::fromLatin1(STOPPING_TEXT));
    button->setEnabled(false);
}

void StationWindow::ToggleBay(std::size_t index) {
    if (!station_ || !choicesLocked_ || index >= station_->size()) {
        return;
    }
    Bay& bay = station_->bay(index);
    if (bay.running()) {
        StopBay(index);
    } else if (bay.Start()) {
        ShowBay(bay.status(), true);
    }
}

QPushButton* StationWindow::bayButton(std::size_t index) const {
    return qobject_cast<QPushButton*>(table_->cellWidget(static_cast<int>(index), BUTTON));
}

void StationWindow::BayEvent(const BayStatus& status, const JobEventRecord& record) {
    const bool running = record.event != "bay_ended";
    QMetaObject::invokeMethod(
        this, [this, status, running] { ShowBay(status, running); }, Qt::QueuedConnection);
}

void StationWindow::ShowBay(const BayStatus& status, bool running) {
    const int row = static_cast<int>(status.index);
    if (row >= table_->rowCount()) {
        return;
    }
    table_->item(row, LABEL)->setText(ToQ(status.label));
    table_->item(row, DEVICE)->setText(ToQ(status.device));
    QTableWidgetItem* state = table_->item(row, STATE);
    state->setText(ToQ(BayStateName(status.state)));
    state->setBackground(StateBrush(status.state));
    table_->item(row, DONE)->setText(QString::number(status.done));
    table_->item(row, FAILED)->setText(QString::number(status.failed));
    table_->item(row, RESULT)->setText(ToQ(PrintableText(BayNote(status))));
    auto* bar = qobject_cast<QProgressBar*>(table_->cellWidget(row, PROGRESS));
    if (status.percent >= 0) {
        bar->setValue(status.percent);
    } else {
        bar->reset();  // no stage with a figure runs
    }
    QPushButton* button = bayButton(status.index);
    if (button->text() != QString::fromLatin1(STOPPING_TEXT) || !running) {
        button->setText(QString::fromLatin1(running ? STOP_TEXT : START_TEXT));
        button->setEnabled(true);
    }
    bayRunning_[status.index] = running;
    ShowTotals();
    UnlockOnceAllStopped();
}

void StationWindow::ShowTotals() {
    totals_->setText(ToQ(TotalsText(station_ ? station_->totals() : StationTotals{})));
}

void StationWindow::ReportRecordNote(const std::string& note) {
    std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, note.c_str());
    // Queued to the window's thread; the window stops its station, and so joins every bay,
    // before it goes.
    QMetaObject::invokeMethod(
        this, [this, text = ToQ(note)] { ShowRecordNote(text); }, Qt::QueuedConnection);
}

void StationWindow::ShowRecordNote(const QString& note) {
    ++recordsNotKept_;
    if (recordsNotKept_ == 1) {
        // One box for a file that fails every bay's record; it waits beside the bays, which go
        // on.
        auto* box = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(CAPTION_WARNING),
                                    note, QMessageBox::Ok, this);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        recordNotes_->setText(note);
    } else {
        recordNotes_->setText(QStringLiteral("%1 job records not kept; the last: %2")
                                  .arg(QString::number(recordsNotKept_), note));
    }
    recordNotes_->show();
}

}  // namespace stb
