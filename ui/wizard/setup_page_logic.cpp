// The setup page's handlers.
#include "ui/wizard/setup_page_logic.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/printable_text.h"
#include "image/upgrade_selection.h"
#include "job/dump_file_choice.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {
namespace {

constexpr const char* OPEN_CAPTION = "Open";
constexpr const char* SAVE_CAPTION = "Save As";

// Each byte a character of the 8-bit code page (Latin-1), in UTF-8.
std::string Latin1AsUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x80) {
            text += byte;
        } else {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

// A text of the image as the page shows it: its control bytes escaped, every other byte a
// character of the 8-bit code page.
std::string ShownText(const std::string& text) {
    return Latin1AsUtf8(WithoutControlBytes(text));
}

// The folder the file dialogs open in: the last one kept, while it still exists.
std::string StartFolder(const WizardFace& face) {
    const std::string folder = face.LastFolder();
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error) ? folder : std::string{};
}

std::string FolderOf(const std::string& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    return (error ? std::filesystem::path(file) : absolute).parent_path().string();
}

}  // namespace

std::string PortShortName(const PortInfo& port) {
    return std::filesystem::path(port.device).filename().string();
}

std::string PortItemText(const PortInfo& port) {
    const std::string name = PortShortName(port);
    return port.description.empty() ? name : name + " (" + port.description + ")";
}

SetupPageLogic::SetupPageLogic(WizardFace& face, JobState& state)
    : PageLogic(face, WizardPage::Setup),
      state_(state),
      setup_(state.choices),
      prompt_(WizardPrompt(face)) {
    // The first port listed is chosen when the page is first shown (OnInitDialog).
    setup_.portIndex = -1;
    setup_.image.typeIndex = -1;
    setup_.mode = JobKind::Upgrade;
    setup_.baudRate = static_cast<std::int32_t>(JOB_BAUD_RATE);
}

std::string SetupPageLogic::DeviceAt(int item) const {
    return item >= 0 && static_cast<std::size_t>(item) < ports_.size()
               ? ports_[static_cast<std::size_t>(item)].device
               : std::string{};
}

int SetupPageLogic::ItemOf(const std::string& device) const {
    for (std::size_t i = 0; i < ports_.size() && !device.empty(); ++i) {
        if (ports_[i].device == device) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void SetupPageLogic::FillPortList() {
    std::vector<ListItem> items;
    items.reserve(ports_.size());
    for (const PortInfo& port : ports_) {
        items.push_back({PortItemText(port), PortShortName(port)});
    }
    face().SetListItems(page(), IDC_PORT_LIST, items);
}

void SetupPageLogic::ReadPortsAgain() {
    const std::string chosen = DeviceAt(face().SelectedItem(page(), IDC_PORT_LIST));
    const std::string stored = DeviceAt(setup_.portIndex);
    ports_ = ListPorts();
    FillPortList();
    face().SelectItem(page(), IDC_PORT_LIST, ItemOf(chosen));
    if (!stored.empty()) {
        setup_.portIndex = ItemOf(stored);
    }
    ShowControl(IDC_NO_PORT_NOTE, ports_.empty());
}

void SetupPageLogic::TakePortChoice() {
    setup_.portIndex = face().SelectedItem(page(), IDC_PORT_LIST);
}

void SetupPageLogic::DoDataExchange(DataExchange& exchange) {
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

void SetupPageLogic::OnInitDialog() {
    PageLogic::OnInitDialog();
    // The list holds the ports present, then the running simulators; item k is port number
    // k + 1. The first is chosen, as port number 1 is; only an empty list leaves none chosen,
    // and the page says so.
    ports_ = ListPorts();
    FillPortList();
    setup_.portIndex = ports_.empty() ? -1 : 0;
    face().SelectItem(page(), IDC_PORT_LIST, setup_.portIndex);
    ShowControl(IDC_NO_PORT_NOTE, ports_.empty());
}

void SetupPageLogic::OnSetActive() {
    face().EnableButton(WizardButton::Back, false);
    face().EnableButton(WizardButton::Next, true);
    face().EnableButton(WizardButton::Finish, false);
    face().EnableButton(WizardButton::Cancel, true);
    PageLogic::OnSetActive();
}

void SetupPageLogic::OnClicked(int id) {
    switch (id) {
        case IDC_BROWSE:
            OnBrowse();
            break;
        case IDC_UPGRADE_MODE:
            OnUpgradeMode();
            break;
        case IDC_DUMP_MODE:
            OnDumpMode();
            break;
        case IDC_READ_BACK:
            // Taken at once, so that Browse's refresh of the page keeps what the person chose.
            setup_.readBack = face().Checked(page(), IDC_READ_BACK);
            break;
        default:
            break;
    }
}

void SetupPageLogic::OnListOpening(int id) {
    // Ports plugged in (or simulators started) after the wizard opened appear the next time
    // the person opens the list.
    if (id == IDC_PORT_LIST) {
        ReadPortsAgain();
    }
}

void SetupPageLogic::ShowUpgradeType(bool shown) {
    ShowControl(IDC_UPGRADE_TYPE_LABEL, shown);
    ShowControl(IDC_UPGRADE_TYPE_LIST, shown);
    ShowControl(IDC_READ_BACK, shown);
}

void SetupPageLogic::OnUpgradeMode() {
    TakePortChoice();
    if (setup_.mode != JobKind::Upgrade) {
        setup_.mode = JobKind::Upgrade;
        ShowUpgradeType(true);
    }
    UpdateData(false);
}

void SetupPageLogic::OnDumpMode() {
    TakePortChoice();
    if (setup_.mode != JobKind::Dump) {
        setup_.mode = JobKind::Dump;
        ShowUpgradeType(false);
    }
    UpdateData(false);
}

void SetupPageLogic::FillUpgradeTypeList() {
    std::vector<ListItem> items;
    items.reserve(setup_.image.upgradeTypes.size());
    for (const UpgradeTypeItem& item : setup_.image.upgradeTypes) {
        items.push_back({ShownText(item.text), {}});
    }
    face().SetListItems(page(), IDC_UPGRADE_TYPE_LIST, items);
}

void SetupPageLogic::OnBrowse() {
    const bool save = setup_.mode == JobKind::Dump;
    FileRequest request;
    request.save = save;
    request.caption = save ? SAVE_CAPTION : OPEN_CAPTION;
    request.filter = IMAGE_FILE_FILTER;
    // A name typed without an extension gets ".abs".
    request.defaultSuffix = IMAGE_FILE_SUFFIX;
    request.startFolder = StartFolder(face());
    const std::optional<std::string> chosen = face().ChooseFile(request);
    if (!chosen) {
        return;
    }
    const std::string& path = *chosen;
    face().KeepLastFolder(FolderOf(path));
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

void SetupPageLogic::ForgetRefusedImage() {
    ForgetImage(setup_.image, state_.chunkTable);
    FillUpgradeTypeList();  // the members reach the other controls as the page shows again
}

void SetupPageLogic::TakePortDevice() {
    setup_.portDevice = DeviceAt(setup_.portIndex);
}

int SetupPageLogic::OnWizardNext() {
    return setup_.mode == JobKind::Upgrade ? NextInUpgradeMode() : NextInDumpMode();
}

int SetupPageLogic::NextInUpgradeMode() {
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

int SetupPageLogic::NextInDumpMode() {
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
