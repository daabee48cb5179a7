// The setup page's handlers.
#include "ui/setup_page.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>

#include "image/upgrade_selection.h"
#include "job/dump_next.h"
#include "ui/property_sheet.h"
#include "ui/wizard_texts.h"

namespace stb {
namespace {

// The template's init data, replaced when the page is first displayed.
constexpr int TEMPLATE_PORT_ITEMS = 8;

}  // namespace

// Runs the page where the person chooses port, mode, image and Upgrade Type, and decides whether
// the wizard may go on. The choices live in setup_, and DoDataExchange ties them to the controls:
// UpdateData(true) reads the controls into the members, UpdateData(false) shows the members.
// Handlers therefore change members first and push them afterwards. Next reads the controls,
// resolves the port's device, then checks the choices for the current mode.
QString PortItemText(const PortInfo& port) {
    const QString name = QFileInfo(QString::fromStdString(port.device)).fileName();
    // For device /dev/ttyUSB0 described as "Serial", the item reads "ttyUSB0 (Serial)". The
    // two-argument arg() fills both places in one pass, so a percent sign in the name is not taken
    // for a place marker.
    return port.description.empty()
               ? name
               : QStringLiteral("%1 (%2)").arg(name, QString::fromStdString(port.description));
}

CMyPropertyPage1::CMyPropertyPage1(JobState& state)
    : PropertyPage(SetupPageTemplate()), state_(state), setup_(state.page1), prompt_(*this) {
    // Starts on the first port, with no Upgrade Type (-1) and in upgrade mode. Exactly one of
    // upgradeMode and dumpMode is 1, which the two mode handlers keep so.
    setup_.portIndex = 0;
    setup_.image.typeIndex = -1;
    setup_.upgradeMode = 1;
    setup_.dumpMode = 0;
    setup_.baudRate = static_cast<std::int32_t>(JOB_BAUD_RATE);
    connect(ControlAs<QPushButton>(IDC_BROWSE), &QPushButton::clicked, this,
            &CMyPropertyPage1::OnBrowse);
    // clicked comes from the person's click, not from setChecked, so pushing the members to the
    // radios does not run these handlers again.
    connect(ControlAs<QRadioButton>(IDC_UPGRADE_MODE), &QRadioButton::clicked, this,
            &CMyPropertyPage1::OnUpgradeMode);
    connect(ControlAs<QRadioButton>(IDC_DUMP_MODE), &QRadioButton::clicked, this,
            &CMyPropertyPage1::OnDumpMode);
}

void CMyPropertyPage1::DoDataExchange(DataExchange& exchange) {
    exchange.ListIndex(IDC_PORT_LIST, setup_.portIndex);
    // Only the index is exchanged, not the items, so the type list must be filled before
    // UpdateData(false) can select in it.
    exchange.ListIndex(IDC_UPGRADE_TYPE_LIST, setup_.image.typeIndex);
    exchange.Text(IDC_FILE_EDIT, setup_.image.filePath);
    exchange.Check(IDC_DUMP_MODE, setup_.dumpMode);
    exchange.Check(IDC_UPGRADE_MODE, setup_.upgradeMode);
    exchange.Text(IDC_SN_TEXT, setup_.image.snText);
}

bool CMyPropertyPage1::OnInitDialog() {
    auto* portList = ControlAs<QComboBox>(IDC_PORT_LIST);
    // COM1 to COM8 are in the list only while the base class initialises the page; the ports found
    // below replace them.
    for (int port = 1; port <= TEMPLATE_PORT_ITEMS; ++port) {
        portList->addItem(QStringLiteral("COM%1").arg(port));
    }
    PropertyPage::OnInitDialog();
    // On POSIX the list holds the ports present, then the running simulators; item k is port
    // number k + 1. Emptying the list drops its selection until the members are next pushed.
    portList->clear();
    // Kept in the order of the list's items, since TakePortDevice uses the list's index to look up
    // ports_.
    ports_ = ListPorts();
    for (const PortInfo& port : ports_) {
        portList->addItem(PortItemText(port));
    }
    portList->setCurrentIndex(-1);
    portList->view()->setMinimumWidth(portList->view()->sizeHintForColumn(0));
    return true;
}

bool CMyPropertyPage1::OnSetActive() {
    PropertySheet& wizard = *sheet();
    // The first page has nothing to go back to and cannot finish the wizard. The page must already
    // belong to a sheet here.
    wizard.EnableButton(WizardButton::Back, false);
    wizard.EnableButton(WizardButton::Next, true);
    wizard.EnableButton(WizardButton::Finish, false);
    wizard.EnableButton(WizardButton::Cancel, true);
    return PropertyPage::OnSetActive();
}

void CMyPropertyPage1::ShowUpgradeType(bool shown) {
    Control(IDC_UPGRADE_TYPE_LABEL)->setVisible(shown);
    Control(IDC_UPGRADE_TYPE_LIST)->setVisible(shown);
}

void CMyPropertyPage1::OnUpgradeMode() {
    // A click on the mode already chosen changes no member and only shows them again.
    if (setup_.upgradeMode == 0) {
        setup_.dumpMode = 0;
        setup_.upgradeMode = 1;
        ShowUpgradeType(true);
    }
    UpdateData(false);
}

void CMyPropertyPage1::OnDumpMode() {
    if (setup_.dumpMode == 0) {
        setup_.upgradeMode = 0;
        setup_.dumpMode = 1;
        // The Upgrade Type matters only when upgrading, so its label and list are hidden for a
        // dump.
        ShowUpgradeType(false);
    }
    UpdateData(false);
}

void CMyPropertyPage1::FillUpgradeTypeList() {
    auto* list = ControlAs<QComboBox>(IDC_UPGRADE_TYPE_LIST);
    list->clear();
    for (const UpgradeTypeItem& item : setup_.image.upgradeTypes) {
        list->addItem(QString::fromStdString(item.text));
    }
    // Undoes Qt's selection of the first item added; the next UpdateData(false) selects typeIndex.
    list->setCurrentIndex(-1);
}

void CMyPropertyPage1::OnBrowse() {
    const bool save = setup_.dumpMode == 1;
    QFileDialog dialog(this, save ? QStringLiteral("Save As") : QStringLiteral("Open"));
    dialog.setNameFilter(QString::fromLatin1(IMAGE_FILE_FILTER));
    // A name typed without an extension gets ".abs".
    dialog.setDefaultSuffix(QString::fromLatin1(IMAGE_FILE_SUFFIX));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Cancelling leaves setup_ and the page as they were.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const std::string path = dialog.selectedFiles().front().toStdString();
    setup_.baudRate = static_cast<std::int32_t>(JOB_BAUD_RATE);
    // For a dump the file is only a destination, so its path is kept without reading any image.
    if (save) {
        setup_.image.filePath = path;
        UpdateData(false);
        return;
    }
    // A rejected image leaves nothing to go on with; the page shows that too.
    BrowseImage(path, setup_.image, state_.chunkTable, prompt_);
    FillUpgradeTypeList();
    UpdateData(false);
}

void CMyPropertyPage1::TakePortDevice() {
    const int index = setup_.portIndex;
    // The sign is tested before the cast, as -1 would become a huge unsigned number. With two
    // ports, indexes 0 and 1 give a device; -1 or 2 gives an empty string.
    setup_.portDevice = index >= 0 && static_cast<std::size_t>(index) < ports_.size()
                            ? ports_[static_cast<std::size_t>(index)].device
                            : std::string{};
}

int CMyPropertyPage1::OnWizardNext() {
    return setup_.upgradeMode == 1 ? NextInUpgradeMode() : NextInDumpMode();
}

int CMyPropertyPage1::NextInUpgradeMode() {
    UpdateData(true);
    // Must follow UpdateData(true), which brings in the port index it reads.
    TakePortDevice();
    if (MarkSelection(setup_.image, state_.chunkTable, state_.writeBootLoader, prompt_) == 1) {
        return PAGE_GO_ON;
    }
    // A typed path may have been checked anew: its list is chosen from before going on.
    FillUpgradeTypeList();
    UpdateData(false);
    return PAGE_STAY;
}

int CMyPropertyPage1::NextInDumpMode() {
    UpdateData(true);
    TakePortDevice();
    // Set before PrepareDumpOutput, which is handed the whole of setup_.
    setup_.image.selectedIndex = SelectedIndexFor(setup_.image);
    if (PrepareDumpOutput(setup_, prompt_) == PAGE_GO_ON) {
        return PAGE_GO_ON;
    }
    // When the page stays, the controls are brought back in line with the members.
    UpdateData(false);
    return PAGE_STAY;
}

}  // namespace stb
