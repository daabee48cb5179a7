// The setup page as a person meets it: the opening state, the template's layout, the mode
// buttons, Browse with good and rejected images, and Next's refusals.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/port_list.h"
#include "tests/ui/wizard_fixture.h"
#include "ui/qt/drop_down_list.h"
#include "ui/qt/side_pictures.h"
#include "ui/wizard/wizard_texts.h"

namespace stb::test {
namespace {

using SetupPageTest = WizardTest;

// Longest wait for a whole job, one minute in milliseconds. It bounds waits on a condition, such
// as a dump ending or the burn page showing success, so a job that ends sooner does not use it up.
constexpr int JOB_TIMEOUT_MS = 60000;

// The cast is unchecked: id must name a combo box of this page. Another control's id would give
// undefined behaviour rather than a null pointer.
QComboBox* List(PropertyPage& page, int id) {
    return static_cast<QComboBox*>(page.Control(id));
}

// Casting to the common base class QAbstractButton lets one helper read the mode buttons and the
// read-back choice alike.
bool Checked(PropertyPage& page, int id) {
    return static_cast<QAbstractButton*>(page.Control(id))->isChecked();
}

TEST_F(SetupPageTest, OpensInUpgradeModeWithAnEmptyTypeListAndNoPortShown) {
    OpenWizard();
    PropertyPage& setup = page(WizardPage::Setup);
    EXPECT_EQ(sheet().windowTitle().toStdString(), WINDOW_TITLE);
    EXPECT_EQ(sheet().Button(WizardButton::Back)->text().toStdString(), "< Back");
    EXPECT_EQ(sheet().Button(WizardButton::Next)->text().toStdString(), "Next >");
    EXPECT_EQ(sheet().Button(WizardButton::Finish)->text().toStdString(), "Finished");
    EXPECT_EQ(sheet().Button(WizardButton::Cancel)->text().toStdString(), "Cancel");
    EXPECT_EQ(ActivePage(), 0);
    EXPECT_EQ(Buttons(), "bNfC");
    EXPECT_TRUE(Checked(setup, IDC_UPGRADE_MODE));
    EXPECT_FALSE(Checked(setup, IDC_DUMP_MODE));
    EXPECT_TRUE(Shown(WizardPage::Setup, IDC_UPGRADE_TYPE_LABEL));
    EXPECT_TRUE(Shown(WizardPage::Setup, IDC_UPGRADE_TYPE_LIST));
    EXPECT_EQ(List(setup, IDC_UPGRADE_TYPE_LIST)->count(), 0);
    EXPECT_TRUE(Shown(WizardPage::Setup, IDC_READ_BACK));
    EXPECT_FALSE(Checked(setup, IDC_READ_BACK));
    // The first port listed is chosen; only an empty list leaves none, and the page says so.
    QComboBox* ports = List(setup, IDC_PORT_LIST);
    // The expected count comes from a fresh ListPorts(), not a fixed number, so the test holds on
    // machines with and without ports. It relies on no port coming or going since the page was
    // filled.
    EXPECT_EQ(static_cast<std::size_t>(ports->count()), ListPorts().size());
    EXPECT_EQ(ports->currentIndex(), ports->count() > 0 ? 0 : -1);
    EXPECT_EQ(Shown(WizardPage::Setup, IDC_NO_PORT_NOTE), ports->count() == 0);
    EXPECT_EQ(Text(WizardPage::Setup, IDC_FILE_EDIT), "");
}

TEST_F(SetupPageTest, PortListShowsARunningSimulatorAfterThePortsPresent) {
    // The simulator has to run before the wizard opens: the page fills its list on opening, and
    // this test does not open the list again.
    StartSim();
    OpenWizard();
    const auto& ports = sheet().setupPage().ports();
    ASSERT_FALSE(ports.empty());
    EXPECT_LE(ports.size(), static_cast<std::size_t>(MAX_PORT_COUNT));
    // Simulated receivers come after the machine's own ports, so with one simulator running the
    // last entry must be its link.
    EXPECT_EQ(ports.back().device, simLink_);
    EXPECT_TRUE(ports.back().simulated);
    EXPECT_EQ(List(page(WizardPage::Setup), IDC_PORT_LIST)->itemText(SimPortItem()).toStdString(),
              PortItemText(ports.back()));
}

TEST_F(SetupPageTest, TheClosedPortListShowsThePortsShortNameAndTheOpenListItsDetails) {
    StartSim();
    OpenWizard();
    ChoosePort(SimPortItem());
    auto* list = static_cast<DropDownList*>(List(page(WizardPage::Setup), IDC_PORT_LIST));
    EXPECT_EQ(list->closedText().toStdString(), "stbsim-wizard-test");
    EXPECT_EQ(list->currentText().toStdString(),
              "stbsim-wizard-test (simulated receiver on " + sim_->devicePath() + ")");
}

TEST_F(SetupPageTest, ASimulatorStartedAfterTheWizardOpenedAppearsWhenTheListIsOpened) {
    StartSim();
    OpenWizard();
    QComboBox* list = List(page(WizardPage::Setup), IDC_PORT_LIST);
    // This count already includes the first simulator, so the one started below must raise it by
    // exactly one.
    const int before = list->count();
    ChoosePort(SimPortItem());
    Browse(WriteImage(SuitedImageLayout()));  // takes the choice into the page's members
    // Sorted before the chosen one, so the chosen one moves down by one.
    const auto later = StartSimNamed("stbsim-a-later");
    // Opening the list is what reads the ports again. The handle in later has to live to the end
    // of the test, or the new simulator would go and the counts below would not hold.
    OpenPortList();
    EXPECT_EQ(list->count(), before + 1);
    EXPECT_GE(PortItemOf(SimulatorLinkFolder() + "/stbsim-a-later"), 0);
    // SimPortItem() is asked again after the refresh because the index has changed: with no serial
    // ports the chosen item was 0, "stbsim-a-later" takes 0, and the choice must now be 1.
    EXPECT_EQ(list->currentIndex(), SimPortItem()) << "the chosen port stays chosen";
    Click(Control(WizardPage::Setup, IDC_DUMP_MODE));  // pushes the members back
    EXPECT_EQ(list->currentIndex(), SimPortItem()) << "the stored choice moved with its port";
}

TEST_F(SetupPageTest, TheFirstPortIsChosenAtFirstAndThePersonsChoiceStaysAfterThat) {
    StartSim();
    const auto other = StartSimNamed("stbsim-wizard-test-other");  // sorted after the first
    OpenWizard();
    QComboBox* list = List(page(WizardPage::Setup), IDC_PORT_LIST);
    // With a single item, staying on index 0 would prove nothing about the person's choice being
    // kept.
    ASSERT_GT(list->count(), 1);
    // The first showing: the first port listed, in the control and in the page's members.
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(sheet().state().choices.portIndex, 0);
    EXPECT_FALSE(Shown(WizardPage::Setup, IDC_NO_PORT_NOTE));
    const int chosen = PortItemOf(SimulatorLinkFolder() + "/stbsim-wizard-test-other");
    // The chosen item must differ from the default 0, or a push that wrongly went back to the
    // first port would go unnoticed.
    ASSERT_GT(chosen, 0);
    // Every push of the page's members: the mode buttons, Browse, the page shown again.
    ChoosePort(chosen);
    Click(Control(WizardPage::Setup, IDC_DUMP_MODE));
    EXPECT_EQ(list->currentIndex(), chosen);
    Click(Control(WizardPage::Setup, IDC_UPGRADE_MODE));
    EXPECT_EQ(list->currentIndex(), chosen);
    Browse(WriteImage(SuitedImageLayout()));
    EXPECT_EQ(list->currentIndex(), chosen);
    // A dump, then Back: the page shows the port the person chose, and the dump went there.
    Click(Control(WizardPage::Setup, IDC_DUMP_MODE));
    // The path is typed after the click on the dump mode, since that click writes the stored path
    // over whatever the edit box holds.
    static_cast<QLineEdit*>(Control(WizardPage::Setup, IDC_FILE_EDIT))
        ->setText(QString::fromStdString(dir_.File("dump.abs")));
    Click(WizardButton::Next);
    // Next only starts the dump; Back becoming enabled again is taken as the sign that it has
    // ended. Going back earlier would not be possible.
    ASSERT_TRUE(WaitUntil([&] { return Enabled(WizardButton::Back); }, JOB_TIMEOUT_MS)) << Trace();
    // The device path is compared, not the index, as the path tells which of the two simulators
    // the job was given.
    EXPECT_EQ(sheet().state().choices.portDevice,
              SimulatorLinkFolder() + "/stbsim-wizard-test-other");
    Click(WizardButton::Back);
    EXPECT_EQ(ActivePage(), 0);
    EXPECT_EQ(list->currentIndex(), chosen);
}

// Where the machine has no serial port and no receiver is simulated, nothing can be chosen and
// the page says so before Next.
TEST_F(SetupPageTest, AnEmptyPortListSaysSoOnTheSetupPage) {
    // Only a machine without any port can show the empty list, so elsewhere the test is skipped
    // rather than failed. The check has to come before a simulator is started.
    if (!ListPorts().empty()) {
        GTEST_SKIP() << "this machine has serial ports; the list cannot be empty here";
    }
    OpenWizard();
    EXPECT_EQ(List(page(WizardPage::Setup), IDC_PORT_LIST)->currentIndex(), -1);
    EXPECT_TRUE(Shown(WizardPage::Setup, IDC_NO_PORT_NOTE));
    EXPECT_EQ(Text(WizardPage::Setup, IDC_NO_PORT_NOTE),
              "No serial port found — connect the adapter, then choose its port");
    // A receiver simulated later appears when the list is opened, and the note goes.
    StartSim();
    OpenPortList();
    EXPECT_GT(List(page(WizardPage::Setup), IDC_PORT_LIST)->count(), 0);
    EXPECT_FALSE(Shown(WizardPage::Setup, IDC_NO_PORT_NOTE));
}

TEST_F(SetupPageTest, APortThatHasGoneIsNoLongerChosenWhenTheListIsOpened) {
    OpenWizard();
    // Not const, unlike the other simulator handles, because reset() below ends this receiver in
    // the middle of the test.
    auto gone = StartSimNamed("stbsim-gone");
    // The simulator started after the wizard opened, so the list must be opened once before the
    // new port can be found and chosen.
    OpenPortList();
    ChoosePort(PortItemOf(SimulatorLinkFolder() + "/stbsim-gone"));
    gone.reset();
    OpenPortList();
    // The expected index is -1 even where other ports remain: falling back to item 0 would leave a
    // device chosen that the person did not pick.
    EXPECT_EQ(List(page(WizardPage::Setup), IDC_PORT_LIST)->currentIndex(), -1);
}

TEST_F(SetupPageTest, BrowseKeepsThePortAndTypeThePersonChose) {
    StartSim();
    const auto other = StartSimNamed("stbsim-wizard-test-other");  // sorted after the first
    OpenWizard();
    const std::string otherLink = SimulatorLinkFolder() + "/stbsim-wizard-test-other";
    // An image must be browsed before a type can be chosen, because the type list is empty until
    // then.
    Browse(WriteImage(SuitedImageLayout(), "first.abs"));
    // "maincode" is not the first entry, which Browse selects by default, so a lost choice would
    // show up as "allcode".
    ChooseType("maincode");
    ChoosePort(PortItemOf(otherLink));
    // The second file has the same layout under another name, so "maincode" exists in its list as
    // well and the choice can be carried over.
    Browse(WriteImage(SuitedImageLayout(), "newer.abs"));
    EXPECT_EQ(List(page(WizardPage::Setup), IDC_PORT_LIST)->currentIndex(), PortItemOf(otherLink));
    EXPECT_EQ(Text(WizardPage::Setup, IDC_UPGRADE_TYPE_LIST), "maincode");

    // In Dump Flash mode too: the job goes to the receiver the person chose.
    Click(Control(WizardPage::Setup, IDC_DUMP_MODE));
    ChoosePort(PortItemOf(otherLink));
    Browse(dir_.File("copy.abs"));
    EXPECT_EQ(List(page(WizardPage::Setup), IDC_PORT_LIST)->currentIndex(), PortItemOf(otherLink));
    Click(Control(WizardPage::Setup, IDC_UPGRADE_MODE));
    // The type was chosen before the switch to dump mode, where its list is hidden; it must come
    // back with the list.
    EXPECT_EQ(Text(WizardPage::Setup, IDC_UPGRADE_TYPE_LIST), "maincode");
}

TEST_F(SetupPageTest, TheFileDialogOpensInTheFolderLastUsedAlsoInTheNextRun) {
    OpenWizard();
    // The folder has to exist before WriteImage can put a file into it.
    std::filesystem::create_directories(dir_.File("images"));
    Browse(WriteImage(SuitedImageLayout(), "images/image.abs"));
    // Destroying the sheet and opening another stands for a new run, so the folder must have been
    // kept somewhere outside the sheet. The record in person_ outlives both sheets: entry 0 is the
    // first run's dialog, entry 1 the second's.
    sheet_.reset();
    OpenWizard();
    Click(Control(WizardPage::Setup, IDC_BROWSE));
    ASSERT_EQ(person_->dialogFolders.size(), 2u);
    EXPECT_EQ(person_->dialogFolders[1], dir_.File("images"));
}

TEST_F(SetupPageTest, ControlsSitWhereTheTemplateSaysInDialogUnits) {
    OpenWizard();
    PropertyPage& setup = page(WizardPage::Setup);
    // Dialog units scale with the font, so the expected pixels are worked out with the page's own
    // units instead of being written as fixed numbers.
    const DialogUnits& units = setup.units();
    EXPECT_EQ(setup.Control(IDC_BROWSE)->geometry(), units.ToPixels({260, 22, 30, 15}));
    EXPECT_EQ(setup.Control(IDC_FILE_EDIT)->geometry(), units.ToPixels({155, 22, 99, 15}));
    EXPECT_EQ(setup.Control(IDC_UPGRADE_MODE)->geometry(), units.ToPixels({141, 122, 44, 10}));
    EXPECT_EQ(setup.Control(IDC_SN_TEXT)->geometry(), units.ToPixels({161, 152, 64, 8}));
    // Only the position is compared: in a dialog template a combo box's height covers its
    // dropped-down list, so 76 is not the height of the closed control.
    EXPECT_EQ(setup.Control(IDC_PORT_LIST)->pos(), units.ToPixels({185, 53, 94, 76}).topLeft());
    EXPECT_EQ(setup.templateSize(), QSize(units.X(296), units.Y(169)));
    const auto pictures = setup.findChildren<QLabel*>();
    // The picture is looked for by its size and its place in the top left corner. A label without
    // a picture gives a null pixmap of size 0 by 0 and so does not match.
    const bool hasSidePicture = std::any_of(pictures.begin(), pictures.end(), [](QLabel* label) {
        return label->pixmap().size() == QSize(SIDE_PICTURE_WIDTH, SIDE_PICTURE_HEIGHT) &&
               label->pos() == QPoint(0, 0);
    });
    EXPECT_TRUE(hasSidePicture);
}

TEST_F(SetupPageTest, TheReadBackChoiceSitsBelowTheUpgradeTypeAndNextTakesIt) {
    StartSim();
    OpenWizard();
    PropertyPage& setup = page(WizardPage::Setup);
    EXPECT_EQ(setup.Control(IDC_READ_BACK)->geometry(), setup.units().ToPixels({125, 95, 155, 10}));
    // The row above and the group below keep their places.
    EXPECT_EQ(setup.Control(IDC_UPGRADE_TYPE_LIST)->pos(),
              setup.units().ToPixels({185, 80, 95, 65}).topLeft());
    EXPECT_EQ(setup.Control(IDC_UPGRADE_MODE)->geometry(),
              setup.units().ToPixels({141, 122, 44, 10}));
    EXPECT_EQ(Text(WizardPage::Setup, IDC_READ_BACK), "Read back and compare after burning");
    // Chosen before Browse, which refreshes the page from its members.
    Click(setup.Control(IDC_READ_BACK));
    StartUpgrade("sn");
    EXPECT_TRUE(sheet().state().choices.readBack);
    // Both conditions are needed: the burn page (index 2) has to be the active one and its success
    // text has to be showing.
    ASSERT_TRUE(
        WaitUntil([&] { return ActivePage() == 2 && Shown(WizardPage::Burn, IDC_BURN_SUCCESS); },
                  JOB_TIMEOUT_MS))
        << Trace();
    // The success text does not tell whether a read-back took place; the dump command in the trace
    // shows that the flash was read.
    EXPECT_NE(Trace().find("CMD dump 65536 65536"), std::string::npos) << Trace();
}

TEST_F(SetupPageTest, ModeButtonsShowAndHideTheTypeControlsAndPushTheMembersBack) {
    OpenWizard();
    PropertyPage& setup = page(WizardPage::Setup);
    auto* edit = static_cast<QLineEdit*>(setup.Control(IDC_FILE_EDIT));
    // Setting the text changes the control alone. The page's stored path is still empty, so the
    // mode click below must bring the box back to "".
    edit->setText("typed.abs");
    Click(setup.Control(IDC_DUMP_MODE));
    EXPECT_FALSE(Shown(WizardPage::Setup, IDC_UPGRADE_TYPE_LABEL));
    EXPECT_FALSE(Shown(WizardPage::Setup, IDC_UPGRADE_TYPE_LIST));
    EXPECT_FALSE(Shown(WizardPage::Setup, IDC_READ_BACK));
    EXPECT_EQ(edit->text().toStdString(), "") << "the stored path replaces the typed one";
    EXPECT_EQ(sheet().state().choices.mode, JobKind::Dump);
    EXPECT_TRUE(Checked(setup, IDC_DUMP_MODE));
    EXPECT_EQ(List(setup, IDC_PORT_LIST)->currentIndex(),
              List(setup, IDC_PORT_LIST)->count() > 0 ? 0 : -1)
        << "the port chosen at the first showing stays";

    edit->setText("again.abs");
    Click(setup.Control(IDC_DUMP_MODE));  // the mode already set still pushes the members
    EXPECT_EQ(edit->text().toStdString(), "");
    Click(setup.Control(IDC_UPGRADE_MODE));
    EXPECT_TRUE(Shown(WizardPage::Setup, IDC_UPGRADE_TYPE_LABEL));
    EXPECT_TRUE(Shown(WizardPage::Setup, IDC_UPGRADE_TYPE_LIST));
    EXPECT_TRUE(Shown(WizardPage::Setup, IDC_READ_BACK));
    EXPECT_TRUE(Checked(setup, IDC_UPGRADE_MODE));
    EXPECT_FALSE(Checked(setup, IDC_DUMP_MODE));
    EXPECT_EQ(sheet().state().choices.mode, JobKind::Upgrade);
}

TEST_F(SetupPageTest, BrowseOfAGoodImageFillsTheTypeListAndTheSnText) {
    OpenWizard();
    const std::string path = WriteImage(SuitedImageLayout());
    Browse(path);
    EXPECT_EQ(person_->fileDialogs, 1);
    EXPECT_TRUE(person_->boxes.empty());
    EXPECT_EQ(Text(WizardPage::Setup, IDC_FILE_EDIT), path);
    // The SN text is the version string of the image's second chunk, the one listed as "sn".
    EXPECT_EQ(Text(WizardPage::Setup, IDC_SN_TEXT), sim::FACTORY_HARDWARE_TEXT);
    QComboBox* types = List(page(WizardPage::Setup), IDC_UPGRADE_TYPE_LIST);
    std::vector<std::string> items;
    for (int i = 0; i < types->count(); ++i) {
        items.push_back(types->itemText(i).toStdString());
    }
    // The whole vector is compared, so the order counts too: the first entry is the one that is
    // preselected.
    EXPECT_EQ(items, (std::vector<std::string>{"allcode", "sn", "maincode", "resource", "userdata",
                                               "allcode + bootloader"}));
    EXPECT_EQ(types->currentIndex(), 0);
}

TEST_F(SetupPageTest, BrowseThatIsCancelledChangesNothing) {
    OpenWizard();
    // A plain click, with no file handed to the dialog as Browse() does, plays the person who
    // cancels.
    Click(Control(WizardPage::Setup, IDC_BROWSE));
    EXPECT_EQ(person_->fileDialogs, 1);
    EXPECT_EQ(Text(WizardPage::Setup, IDC_FILE_EDIT), "");
    EXPECT_TRUE(person_->boxes.empty());
}

// One rejected file and the box it must raise. The name serves both as the file's base name and as
// the test's name, so it may hold only letters, digits and underscores, as GoogleTest demands.
struct RejectedImage {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* text;
    const char* caption;
    QMessageBox::Icon icon;
    const char* details;  // a part of the box's detailed text
};

// WizardTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class BrowseRejection : public WizardTest, public ::testing::WithParamInterface<RejectedImage> {};

TEST_P(BrowseRejection, ShowsItsBoxAndLeavesNothingToGoOnWith) {
    OpenWizard();
    // A good image comes first so that the type list and the chunk table are filled. Without it
    // the zero counts at the end would hold even if the rejection cleared nothing.
    const std::string good = WriteImage(SuitedImageLayout(), "good.abs");
    Browse(good);
    const std::string path = dir_.File(std::string(GetParam().name) + ".abs");
    WriteBytes(GetParam().bytes, path);
    Browse(path);
    // Exactly one box also shows that the good image raised none.
    ASSERT_EQ(person_->boxes.size(), 1u);
    EXPECT_EQ(person_->boxes[0].text, GetParam().text);
    EXPECT_EQ(person_->boxes[0].caption, GetParam().caption);
    EXPECT_EQ(person_->boxes[0].icon, GetParam().icon);
    EXPECT_NE(person_->boxes[0].details.find(GetParam().details), std::string::npos)
        << person_->boxes[0].details;
    EXPECT_EQ(List(page(WizardPage::Setup), IDC_UPGRADE_TYPE_LIST)->count(), 0);
    EXPECT_EQ(sheet().state().chunkTable.chunkCount, 0u);
}

// The first two files fail on size: 1000 bytes is far too short, and 0x300000 is 3145728 bytes,
// between the two accepted sizes, so a mere range check would let it through. The third has an
// accepted size and therefore gets as far as the format check, which stops at chunk 0.
INSTANTIATE_TEST_SUITE_P(
    Images, BrowseRejection,
    ::testing::Values(RejectedImage{"short", std::vector<std::uint8_t>(1000, 0xFF),
                                    "File is not 2M/4M file, please check it!", "Error",
                                    QMessageBox::Critical, "the file holds 1000 bytes"},
                      RejectedImage{"three_mib", std::vector<std::uint8_t>(0x300000, 0xFF),
                                    "File is not 2M/4M file, please check it!", "Error",
                                    QMessageBox::Critical, "the file holds 3145728 bytes"},
                      RejectedImage{"zeros", std::vector<std::uint8_t>(IMAGE_SIZE_2M, 0x00),
                                    "File format illegal, please check it!", "Error",
                                    QMessageBox::Critical, "chunk 0 at offset 0x00000000"}),
    [](const auto& info) { return std::string(info.param.name); });

// One way of pressing Next too early. The flags are applied in the order in which they stand here;
// clearType makes sense only with browseImage, as without an image the type list is empty anyway.
struct NextRefusal {
    const char* name;
    bool dumpMode;
    bool browseImage;
    bool clearType;
    const char* typedPath;  // nullptr: leave the edit box alone
    const char* text;
};

class NextRefused : public WizardTest, public ::testing::WithParamInterface<NextRefusal> {};

TEST_P(NextRefused, StaysOnTheSetupPageWithItsWarning) {
    const NextRefusal& refusal = GetParam();
    OpenWizard();
    if (refusal.dumpMode) {
        Click(Control(WizardPage::Setup, IDC_DUMP_MODE));
    }
    if (refusal.browseImage) {
        Browse(WriteImage(SuitedImageLayout()));
    }
    // This follows Browse because Browse fills the list and selects its first entry, which would
    // undo an earlier clearing.
    if (refusal.clearType) {
        List(page(WizardPage::Setup), IDC_UPGRADE_TYPE_LIST)->setCurrentIndex(-1);
    }
    // Typing comes last, since both the mode click and Browse rewrite the edit box.
    if (refusal.typedPath != nullptr) {
        static_cast<QLineEdit*>(Control(WizardPage::Setup, IDC_FILE_EDIT))
            ->setText(QString::fromLatin1(refusal.typedPath));
    }
    Click(WizardButton::Next);
    EXPECT_EQ(ActivePage(), 0);
    ASSERT_EQ(person_->boxes.size(), 1u);
    EXPECT_EQ(person_->boxes[0].text, refusal.text);
    EXPECT_EQ(person_->boxes[0].caption, "Warning");
    EXPECT_EQ(person_->boxes[0].icon, QMessageBox::Warning);
    // The same string is expected when the wizard opens, so a refusal must leave the buttons as
    // they were.
    EXPECT_EQ(Buttons(), "bNfC");
}

// The cases also fix the order of the checks: in UpgradeWithoutPath the type is missing as well,
// yet the box asks for the file. The typed upgrade path follows a good Browse, so a type is chosen
// and the refusal can only concern opening the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextRefused,
    ::testing::Values(
        NextRefusal{"UpgradeWithoutPath", false, false, false, nullptr, "Please enter file!"},
        NextRefusal{"UpgradeWithoutType", false, true, true, nullptr,
                    "Please select upgrade type!"},
        NextRefusal{"UpgradeWithATypedPathThatCannotBeOpened", false, true, false,
                    "/nonexistent/folder/image.abs", "Can not open file!"},
        NextRefusal{"DumpWithoutPath", true, false, false, nullptr, "Please enter file!"},
        NextRefusal{"DumpIntoAFolderThatDoesNotExist", true, false, false,
                    "/nonexistent/folder/dump.abs", "Can not open file!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupPageTest, ATypedPathOfAnotherImageIsCheckedAndItsListChosenFromBeforeGoingOn) {
    OpenWizard();
    Browse(WriteImage(SuitedImageLayout(), "first.abs"));
    // An image with one chunk of its own name gives a type list that cannot be mistaken for the
    // first image's.
    ImageLayout single;
    single.chunks = {
        {0x08F70001, "only", "V1", PatternData(0x100, 5), true, std::nullopt, std::nullopt}};
    const std::string other = WriteImage(single, "single.abs");
    static_cast<QLineEdit*>(Control(WizardPage::Setup, IDC_FILE_EDIT))
        ->setText(QString::fromStdString(other));
    // The typed path differs from the browsed one, so this Next loads the new image and refills
    // the list but stays on the page. Going on at once would use a type chosen from the other
    // image's list.
    Click(WizardButton::Next);
    EXPECT_EQ(ActivePage(), 0);
    EXPECT_TRUE(person_->boxes.empty());
    QComboBox* types = List(page(WizardPage::Setup), IDC_UPGRADE_TYPE_LIST);
    // A single chunk yields a single entry; no "allcode" is added for it.
    ASSERT_EQ(types->count(), 1);
    EXPECT_EQ(types->itemText(0).toStdString(), "only");
    EXPECT_EQ(Text(WizardPage::Setup, IDC_FILE_EDIT), other);
}

TEST_F(SetupPageTest, BrowseOfAFifoRefusesItAtOnceAsAFileThatCannotBeOpened) {
    OpenWizard();
    const std::string fifo = dir_.File("fifo.abs");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Should Browse wait for a writer, this one comes after a while and ends the wait, so that
    // the test fails rather than hangs.
    std::atomic<bool> browsed{false};
    // Set by the writer thread when it had to end the wait, which is what the test must not see.
    std::atomic<bool> released{false};
    // The thread uses the locals by reference and must be joined before they go. No ASSERT may
    // stand between here and the join: its early return would destroy a joinable thread, which
    // ends the program.
    std::thread writer([&] {
        // Waits in steps of 20 ms, at most 150 of them or about three seconds, and stops early
        // once Browse has returned.
        for (int waited = 0; waited < 3000 && !browsed; waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Opening a FIFO for writing with O_NONBLOCK fails when nobody has it open for reading. A
        // valid descriptor therefore means that Browse is still holding the FIFO open, and this
        // open releases it.
        const int fd = browsed ? -1 : ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            released = true;
            ::close(fd);
        }
    });
    Browse(fifo);
    // Set before the join, so that the writer leaves at its next step instead of waiting out the
    // three seconds.
    browsed = true;
    writer.join();
    EXPECT_FALSE(released);
    ASSERT_EQ(person_->boxes.size(), 1u);
    EXPECT_EQ(person_->boxes[0].text, "Can not open file!");
    EXPECT_EQ(person_->boxes[0].caption, "Warning");
    EXPECT_EQ(person_->boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(Text(WizardPage::Setup, IDC_FILE_EDIT), "");
    EXPECT_EQ(List(page(WizardPage::Setup), IDC_UPGRADE_TYPE_LIST)->count(), 0);
}

// Only control bytes are escaped; the others are shown as characters of the 8-bit code page.
TEST_F(SetupPageTest, TheImagesControlBytesAreShownEscapedInTheTypeListAndTheSnText) {
    OpenWizard();
    ImageLayout layout = SuitedImageLayout();
    // The chunk's name becomes the entry at index 2. It mixes a control byte, 0x1B, which must be
    // escaped, with 0xE9, which lies above the ASCII range and must stay a character.
    layout.chunks[2].name = "main\x1b[2J\xe9";
    layout.chunks[1].version = "HW\r\n\x7f";
    Browse(WriteImage(layout));
    ASSERT_TRUE(person_->boxes.empty());
    // The doubled backslashes stand for single ones on the page: carriage return, line feed and
    // 0x7F each become four visible characters, so the text is "HW" followed by twelve more.
    EXPECT_EQ(Text(WizardPage::Setup, IDC_SN_TEXT), "HW\\x0D\\x0A\\x7F");
    QComboBox* types = List(page(WizardPage::Setup), IDC_UPGRADE_TYPE_LIST);
    ASSERT_GE(types->count(), 3);
    // Compared as a QString because 0xE9 has become the one character U+00E9, which toStdString()
    // would turn into two UTF-8 bytes.
    EXPECT_EQ(types->itemText(2), QStringLiteral("main\\x1B[2J\u00E9"));
}

TEST_F(SetupPageTest, SaveDialogAppendsTheImageExtensionToANameWithout) {
    OpenWizard();
    // Dump mode is what makes Browse ask for a file to save to; in upgrade mode it would try to
    // load the named file as an image.
    Click(Control(WizardPage::Setup, IDC_DUMP_MODE));
    Browse(dir_.File("flashcopy"));
    EXPECT_EQ(Text(WizardPage::Setup, IDC_FILE_EDIT), dir_.File("flashcopy.abs"));
    EXPECT_EQ(sheet().state().choices.baudRate, 115200);
}

}  // namespace
}  // namespace stb::test
