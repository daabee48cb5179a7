// The setup page's handlers.
#include "ui/qt/setup_page.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>

#include "common/printable_text.h"
#include "image/upgrade_selection.h"
#include "job/dump_file_choice.h"
#include "ui/qt/drop_down_list.h"
#include "ui/qt/last_folder.h"
#include "ui/qt/property_sheet.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {
namespace {

// A text of the image as the page shows it: its control bytes escaped, every other byte a
// character of the 8-bit code page (Latin-1), in the UTF-8 the controls take.
std::string ShownText(const std::string& text) {
    const std::string kept = WithoutControlBytes(text);
    return QString::fromLatin1(kept.data(), static_cast<qsizetype>(kept.size())).toStdString();
}

}  // namespace

QString PortShortName(const PortInfo& port) {
    return QFileInfo(QString::fromStdString(port.device)).fileName();
}

QString PortItemText(const PortInfo& port) {
    const QString name = PortShortName(port);
    return port.description.empty()
               ? name
               : QStringLiteral("%1 (%2)").arg(name, QString::fromStdString(port.description));
}

SetupPage::SetupPage(JobState& state)
    : PropertyPage(SetupPageTemplate()), state_(state), setup_(state.choices), prompt_(*this) {
    setup_.portIndex = 0;
    setup_.image.typeIndex = -1;
    setup_.mode = JobKind::Upgrade;
    setup_.baudRate = static_cast<std::int32_t>(JOB_BAUD_RATE);
    connect(ControlAs<QPushButton>(IDC_BROWSE), &QPushButton::clicked, this, &SetupPage::OnBrowse);
    connect(ControlAs<QRadioButton>(IDC_UPGRADE_MODE), &QRadioButton::clicked, this,
            &SetupPage::OnUpgradeMode);
    connect(ControlAs<QRadioButton>(IDC_DUMP_MODE), &QRadioButton::clicked, this,
            &SetupPage::OnDumpMode);
    // Taken at once, so that Browse's refresh of the page keeps what the person chose.
    connect(ControlAs<QCheckBox>(IDC_READ_BACK), &QCheckBox::toggled, this,
            [this](bool checked) { setup_.readBack = checked; });
    // Ports plugged in (or simulators started) after the wizard opened appear the next time
    // the person opens the list.
    if (auto* portList = dynamic_cast<DropDownList*>(Control(IDC_PORT_LIST))) {
        portList->OnOpening([this] { ReadPortsAgain(); });
    }
}

std::string SetupPage::DeviceAt(int item) const {
    return item >= 0 && static_cast<std::size_t>(item) < ports_.size()
               ? ports_[static_cast<std::size_t>(item)].device
               : std::string{};
}

int SetupPage::ItemOf(const std::string& device) const {
    for (std::size_t i = 0; i < ports_.size() && !device.empty(); ++i) {
        if (ports_[i].device == device) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void SetupPage::FillPortList() {
    auto* portList = ControlAs<QComboBox>(IDC_PORT_LIST);
    portList->clear();
    for (const PortInfo& port : ports_) {
        portList->addItem(PortItemText(port));
        portList->setItemData(portList->count() - 1, PortShortName(port),
                              DropDownList::CLOSED_TEXT_ROLE);
    }
    portList->setCurrentIndex(-1);
    portList->view()->setMinimumWidth(portList->view()->sizeHintForColumn(0));
}

void SetupPage::ReadPortsAgain() {
    const std::string chosen = DeviceAt(ControlAs<QComboBox>(IDC_PORT_LIST)->currentIndex());
    const std::string stored = DeviceAt(setup_.portIndex);
    ports_ = ListPorts();
    FillPortList();
    ControlAs<QComboBox>(IDC_PORT_LIST)->setCurrentIndex(ItemOf(chosen));
    if (!stored.empty()) {
        setup_.portIndex = ItemOf(stored);
    }
}

void SetupPage::DoDataExchange(DataExchange& exchange) {
    exchange.ListIndex(IDC_PORT_LIST, setup_.portIndex);
    exchange.ListIndex(IDC_UPGRADE_TYPE_LIST, setup_.image.typeIndex);
    exchange.Text(IDC_FILE_EDIT, setup_.image.filePath);
    // The two radio buttons hold one choice.
    std::int32_t dump = setup_.mode == JobKind::Dump ? 1 : 0;
    std::int32_t upgrade = 1 - dump;
    exchange.Check(IDC_DUMP_MODE, dump);
    exchange.Check(IDC_UPGRADE_MODE, upgrade);
    setup_.mode = upgrade == 1 ? JobKind::Upgrade : JobKind::Dump;
    // A label: what is read back into the shown copy is never used.
    std::string shownSn = ShownText(setup_.image.snText);
    exchange.Text(IDC_SN_TEXT, shownSn);
    std::int32_t readBack = setup_.readBack ? 1 : 0;
    exchange.Check(IDC_READ_BACK, readBack);
    setup_.readBack = readBack == 1;
}

void SetupPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    // The list holds the ports present, then the running simulators; item k is port number
    // k + 1. It starts without a selection until the members are next pushed.
    ports_ = ListPorts();
    FillPortList();
}

void SetupPage::OnSetActive() {
    PropertySheet& wizard = *sheet();
    wizard.EnableButton(WizardButton::Back, false);
    wizard.EnableButton(WizardButton::Next, true);
    wizard.EnableButton(WizardButton::Finish, false);
    wizard.EnableButton(WizardButton::Cancel, true);
    PropertyPage::OnSetActive();
}

void SetupPage::ShowUpgradeType(bool shown) {
    Control(IDC_UPGRADE_TYPE_LABEL)->setVisible(shown);
    Control(IDC_UPGRADE_TYPE_LIST)->setVisible(shown);
    Control(IDC_READ_BACK)->setVisible(shown);
}

void SetupPage::OnUpgradeMode() {
    if (setup_.mode != JobKind::Upgrade) {
        setup_.mode = JobKind::Upgrade;
        ShowUpgradeType(true);
    }
    UpdateData(false);
}

void SetupPage::OnDumpMode() {
    if (setup_.mode != JobKind::Dump) {
        setup_.mode = JobKind::Dump;
        ShowUpgradeType(false);
    }
    UpdateData(false);
}

void SetupPage::FillUpgradeTypeList() {
    auto* list = ControlAs<QComboBox>(IDC_UPGRADE_TYPE_LIST);
    list->clear();
    for (const UpgradeTypeItem& item : setup_.image.upgradeTypes) {
        list->addItem(QString::fromStdString(ShownText(item.text)));
    }
    list->setCurrentIndex(-1);
}

void SetupPage::OnBrowse() {
    const bool save = setup_.mode == JobKind::Dump;
    QFileDialog dialog(this, save ? QStringLiteral("Save As") : QStringLiteral("Open"),
                       LastFolder());
    dialog.setNameFilter(QString::fromLatin1(IMAGE_FILE_FILTER));
    // A name typed without an extension gets ".abs".
    dialog.setDefaultSuffix(QString::fromLatin1(IMAGE_FILE_SUFFIX));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    RememberFolderOf(dialog.selectedFiles().front());
    const std::string path = dialog.selectedFiles().front().toStdString();
    // The port and type the person chose stay chosen through the pushes below: a lost port
    // choice would send the job to another receiver.
    UpdateData(true);
    setup_.baudRate = static_cast<std::int32_t>(JOB_BAUD_RATE);
    if (save) {
        setup_.image.filePath = path;
        UpdateData(false);
        return;
    }
    // A rejected image leaves nothing to go on with; the page shows that too.
    AcceptImage(path, setup_.image, state_.chunkTable, prompt_);
    FillUpgradeTypeList();
    UpdateData(false);
}

void SetupPage::TakePortDevice() {
    setup_.portDevice = DeviceAt(setup_.portIndex);
}

int SetupPage::OnWizardNext() {
    return setup_.mode == JobKind::Upgrade ? NextInUpgradeMode() : NextInDumpMode();
}

int SetupPage::NextInUpgradeMode() {
    UpdateData(true);
    TakePortDevice();
    if (ChooseWhatToWrite(setup_.image, state_.chunkTable, state_.writeBootLoader, prompt_)) {
        return PAGE_GO_ON;
    }
    // A typed path may have been checked anew: its list is chosen from before going on.
    FillUpgradeTypeList();
    UpdateData(false);
    return PAGE_STAY;
}

int SetupPage::NextInDumpMode() {
    UpdateData(true);
    TakePortDevice();
    setup_.image.selectedIndex = SelectedIndexFor(setup_.image);
    if (PrepareDumpOutput(setup_, prompt_)) {
        return PAGE_GO_ON;
    }
    UpdateData(false);
    return PAGE_STAY;
}

}  // namespace stb
