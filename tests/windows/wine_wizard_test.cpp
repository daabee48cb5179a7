// stbflash-wizard.exe under Wine on a virtual display, against a simulated receiver behind a COM
// port of the prefix. wizard_driver.exe works the real windows through their own messages, as a
// person clicks: an upgrade and a dump end to end, Cancel in the middle of a transfer, the fixed
// texts of the pages and boxes, and where Windows puts the controls of each page.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_info.h"
#include "records/records_location.h"
#include "tests/job/job_sim_fixture.h"
#include "tests/support/trace_lines.h"
#include "tests/support/wizard_fixed_texts.h"
#include "tests/windows/driver_lines.h"
#include "tests/windows/kept_records.h"
#include "tests/windows/wine_support.h"
#include "ui/wizard/dialog_templates.h"
#include "ui/wizard/failure_words.h"
#include "ui/wizard/job_page_lines.h"
#include "ui/wizard/page_controls.h"
#include "ui/wizard/wizard_texts.h"

namespace stb::test {
namespace {

// "allcode" writes every chunk behind the boot loader, up to the end of "userdata".
constexpr std::uint32_t ALLCODE_END = SIM_USERDATA_AT + 0x80 + 0x800;
constexpr auto ABORT_HEARD_WAIT = std::chrono::seconds(20);

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, '\t')) {
        fields.push_back(field);
    }
    return fields;
}

// The driver's output lines that begin with word, split into their fields, in order.
std::vector<std::vector<std::string>> Said(const ProgramRun& run, const std::string& word) {
    std::vector<std::vector<std::string>> said;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields = Fields(line);
        if (!fields.empty() && fields[0] == word) {
            said.push_back(std::move(fields));
        }
    }
    return said;
}

// A path as a person types it into a file dialog, which takes no forward slashes.
std::string TypedPath(const std::string& path) {
    std::string typed = WindowsPath(path);
    std::replace(typed.begin(), typed.end(), '/', '\\');
    return typed;
}

class WindowsWizardTest : public JobAgainstSim {
  protected:
    void SetUp() override {
        ASSERT_FALSE(WineDisplay().empty());
        setenv("DISPLAY", WineDisplay().c_str(), 1);
    }

    // Each test and generation has a port of its own, since the tests run side by side; the
    // Serial Port list holds 32 ports, so the number stays among the prefix's first.
    int PortNumber(int first) const { return first + (IsPacket() ? 0 : 1); }

    // Runs the wizard under the driver with these steps; "%PORT%" and "%DIR%" in them name the
    // test's COM port and folder; the wizard is started with arguments (its command line's words
    // after its name), when given. Its job records go to RecordsFile().
    ProgramRun Drive(const std::vector<std::string>& steps, const std::string& arguments = "") {
        const std::string script = dir_.File("steps.txt");
        std::ofstream file(script);
        for (std::string step : steps) {
            for (const auto& [mark, value] :
                 {std::pair<std::string, std::string>{"%PORT%", port_ ? port_->name() : ""},
                  {"%DIR%", WindowsPath(dir_.File(""))}}) {
                for (std::size_t at = step.find(mark); at != std::string::npos;
                     at = step.find(mark)) {
                    step.replace(at, mark.size(), value);
                }
            }
            file << step << "\n";
        }
        file.close();
        std::string words = "'" + std::string(WIZARD_EXE_PATH) + "' '" + WindowsPath(script) + "'";
        if (!arguments.empty()) {
            words += " '" + arguments + "'";
        }
        return RunUnderWine(
            WIZARD_DRIVER_PATH, words, dir_.File("out.txt"), dir_.File("err.txt"),
            std::string(records::RECORDS_FILE_VARIABLE) + "='" + WindowsPath(RecordsFile()) + "' ");
    }

    std::string RecordsFile() const { return dir_.File("jobs.sqlite"); }

    void ConnectPort(int number) {
        port_ = std::make_unique<WineComPort>(number, sim_->devicePath());
    }

    // Writes the image the person chooses with Browse.
    std::string Image(const ImageLayout& layout) {
        const std::string path = dir_.File("newer.abs");
        image_ = WriteLayout(layout, path);
        return TypedPath(path);
    }

    // Browse, the type and the port, and Next: the transfer page runs the upgrade. The page
    // shows the file's path once Browse has taken the image in and pushed its choices.
    std::vector<std::string> StartUpgrade(const std::string& type) {
        const std::string image = Image(NewerImageLayout());
        return {"page 0",
                "click 1001",
                "file " + image,
                "path 1000 " + image,
                "select 1003 " + type,
                "select 1004 %PORT%",
                "press next",
                "page 1"};
    }

    std::unique_ptr<WineComPort> port_;
};

TEST_P(WindowsWizardTest, AnAllcodeUpgradeLeavesTheReceiverWithTheImage) {
    StartSim();
    ConnectPort(PortNumber(28));
    std::vector<std::string> steps = StartUpgrade("allcode");
    // The finished download takes the wizard on to the burn page.
    steps.insert(steps.end(), {"page 2", "shown 1020", "hidden 1024", "press finish", "ended"});
    const ProgramRun run = Drive(steps);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Burns(), 1);
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, ALLCODE_END));
    const std::vector<records::JobRecord> kept = KeptRecords(RecordsFile());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].program, APPLICATION_TITLE);
    EXPECT_EQ(kept[0].kind, "upgrade");
    EXPECT_EQ(kept[0].portDevice, port_->name());
    EXPECT_TRUE(kept[0].succeeded) << kept[0].resultText;
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, WindowsWizardTest,
                         ::testing::Values(sim::Generation::Packet, sim::Generation::Echo),
                         GenerationName);

// The packet generation is enough for the rest: the face does not depend on the receiver.
class WindowsWizardPacketTest : public WindowsWizardTest {};

TEST_P(WindowsWizardPacketTest, ADumpWritesExactlyTheReceiversFlash) {
    StartSim();
    ConnectPort(25);
    const std::string output = dir_.File("flash.abs");
    const ProgramRun run = Drive({"page 0", "click 1040", "click 1001", "file " + TypedPath(output),
                                  "select 1004 %PORT%", "press next", "page 1",
                                  "text 1011 Finished", "enabled 12325", "press finish", "ended"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string flash = ReadText(output);
    EXPECT_TRUE(Bytes(flash.begin(), flash.end()) == before());
}

// The wizard's --trace: its job's port, the settings Windows had and took, and the flash coming
// in, in the trace file.
TEST_P(WindowsWizardPacketTest, ATracedDumpTracesTheLineOfItsJob) {
    StartSim();
    ConnectPort(26);
    const std::string output = dir_.File("flash.abs");
    const std::string trace = dir_.File("wizard-trace.txt");
    const ProgramRun run = Drive(
        {"page 0", "click 1040", "click 1001", "file " + TypedPath(output), "select 1004 %PORT%",
         "press next", "page 1", "text 1011 Finished", "enabled 12325", "press finish", "ended"},
        "--trace " + WindowsPath(trace));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> lines = ReadLines(trace);
    const std::string& name = port_->name();
    EXPECT_LT(IndexOf(lines, name + " GetCommState(DCBlength="), lines.size());
    const std::size_t set = IndexOf(lines, name + " SetCommState(DCBlength=");
    ASSERT_LT(set, lines.size()) << ReadText(trace).substr(0, 2000);
    EXPECT_NE(lines[set].find(" BaudRate=115200 "), std::string::npos) << lines[set];
    const Bytes in = TracedBytes(lines, name, "in ");
    const Bytes part(before().begin() + 0x1000, before().begin() + 0x1100);
    EXPECT_NE(std::search(in.begin(), in.end(), part.begin(), part.end()), in.end());
    EXPECT_LT(IndexOf(lines, name + " close"), lines.size());
}

TEST_P(WindowsWizardPacketTest, CancelDuringATransferTellsTheReceiverToStop) {
    sim::SimOptions options = FastOptions();
    options.paceBaud = 115200;  // a transfer that lasts long enough to be cancelled
    options.traceFile = dir_.File("trace.txt");
    StartSim(options);
    ConnectPort(27);
    std::vector<std::string> steps = StartUpgrade("allcode");
    steps.insert(steps.end(), {"shown 1012", "press cancel", "ended"});
    const ProgramRun run = Drive(steps);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto heard = [&] { return ReadText(options.traceFile).find("host aborted"); };
    const auto deadline = std::chrono::steady_clock::now() + ABORT_HEARD_WAIT;
    while (heard() == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(heard(), std::string::npos) << ReadText(options.traceFile);
    EXPECT_EQ(Burns(), 0);
}

// An image for other hardware is refused before any data goes out: the application's box, then
// "Transfer data failed." with the refusal's line below it, which says nothing was sent.
TEST_P(WindowsWizardPacketTest, AnImageForOtherHardwareIsRefusedAndThePageSaysSo) {
    sim::SimOptions options = FastOptions();
    options.factory.hardwareText = "9999ZZ HW.A";
    StartSim(options);
    ConnectPort(19);
    std::vector<std::string> steps = StartUpgrade("sn");
    const std::string reason = std::to_string(IDC_FAILURE_REASON);
    steps.insert(steps.end(),
                 {"box ok", "text " + reason + " " + WizardRefusalLine(FailureClass::OtherReceiver),
                  "shown " + reason, "shown " + std::to_string(IDC_TRANSFER_FAILED),
                  "enabled 12323", "press cancel", "ended"});
    const ProgramRun run = Drive(steps);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::vector<std::string>> boxes = Said(run, "box");
    ASSERT_EQ(boxes.size(), 1u) << run.out;
    EXPECT_EQ(boxes[0][2], "SW is not designed for this HW, please change back to offical SW!");
    ASSERT_EQ(boxes[0].size(), 4u) << run.out;
    EXPECT_EQ(boxes[0][3], "centred");  // on the sheet, not at the screen's corner
    EXPECT_EQ(Burns(), 0);
}

// The receiver on the bench after a good burn is rebooted into its firmware, deaf to the
// handshake, and the next box comes on only some seconds later: our line counts the
// handshake's time down in the Windows control's own characters, and goes once the box answers.
TEST_P(WindowsWizardPacketTest, AReceiverNotYetOnIsWaitedForOnOurLineUntilItAnswers) {
    sim::SimOptions options = FastOptions();
    options.nextBoxAfterMs = 8000;
    StartSim(options);
    ConnectPort(22);
    std::vector<std::string> steps = StartUpgrade("sn");
    const std::string line = std::to_string(IDC_FAILURE_REASON);
    steps.insert(steps.end(),
                 {"page 2", "shown " + std::to_string(IDC_BURN_STATUS), "press next", "page 1",
                  "text " + line + " " + WaitingForReceiverText(180), "shown " + line,
                  "shown " + std::to_string(IDC_TEST_PORT_DONE), "hidden " + line, "page 2",
                  "shown " + std::to_string(IDC_BURN_STATUS), "press finish", "ended"});
    const ProgramRun run = Drive(steps);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Burns(), 2);
}

// A refusal, Back, and the right image: the upgrade opens the port the refused job had set up.
TEST_P(WindowsWizardPacketTest, AnUpgradeAfterARefusalOpensThePortAgainAndWritesTheImage) {
    StartSim();
    // The station window cases take COM40 to COM48; they hold the desktop too, so never at once.
    ConnectPort(40);
    const std::string otherHardware = dir_.File("other.abs");
    WriteLayout(NewerImageLayout(SUITED_LOADER, "9999ZZ HW.A"), otherHardware);
    const std::string reason = std::to_string(IDC_FAILURE_REASON);
    std::vector<std::string> steps = {
        "page 0",
        "click 1001",
        "file " + TypedPath(otherHardware),
        "path 1000 " + TypedPath(otherHardware),
        "select 1003 allcode",
        "select 1004 %PORT%",
        "press next",
        "page 1",
        "box ok",
        "text " + reason + " " + WizardRefusalLine(FailureClass::OtherReceiver),
        "enabled 12323",
        "press back"};
    const std::vector<std::string> upgrade = StartUpgrade("allcode");
    steps.insert(steps.end(), upgrade.begin(), upgrade.end());
    steps.insert(steps.end(), {"page 2", "shown 1020", "hidden 1024", "press finish", "ended"});
    const ProgramRun run = Drive(steps);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Said(run, "box").size(), 1u) << run.out;
    EXPECT_EQ(Burns(), 1);
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, ALLCODE_END));
}

// Where a fixed text of the table is read in the driver's output.
struct ShownTexts {
    std::vector<std::vector<std::string>> controls[3];  // per page: "control ID SHOWN TEXT"
    std::vector<std::vector<std::string>> sheet;        // "text ID TEXT"
    std::vector<std::vector<std::string>> boxes;        // "box CAPTION TEXT"
};

bool Shows(const ShownTexts& shown, const FixedText& expected) {
    const auto matches = [&](const std::vector<std::string>& fields, std::size_t idField,
                             std::size_t textField) {
        return fields.size() > textField && std::atoi(fields[idField].c_str()) == expected.id &&
               UnescapedLineBreaks(fields[textField]) == expected.text;
    };
    switch (expected.place) {
        case TextPlace::SetupPage:
        case TextPlace::TransferPage:
        case TextPlace::BurnPage:
            return std::any_of(shown.controls[static_cast<int>(expected.place)].begin(),
                               shown.controls[static_cast<int>(expected.place)].end(),
                               [&](const auto& fields) { return matches(fields, 1, 3); });
        case TextPlace::Sheet:
            return std::any_of(shown.sheet.begin(), shown.sheet.end(),
                               [&](const auto& fields) { return matches(fields, 1, 2); });
        case TextPlace::Box:
            return std::any_of(shown.boxes.begin(), shown.boxes.end(), [&](const auto& fields) {
                return fields.size() > 2 &&
                       UnescapedLineBreaks(fields[1] + "\t" + fields[2]) == expected.text;
            });
    }
    return false;
}

// One walk through the three pages that prints what each shows, its controls' rectangles, and
// the box of a Dump Flash without a file.
std::vector<std::string> WalkThroughThePages(const std::vector<std::string>& upgrade) {
    std::vector<std::string> steps = {"page 0",      "print 0",    "print 12323", "print 12324",
                                      "print 12325", "print 2",    "mark page",   "controls 0",
                                      "rects 0",     "click 1040", "press next",  "box ok",
                                      "click 1039"};
    steps.insert(steps.end(), upgrade.begin() + 1, upgrade.end());
    // The finished download takes the wizard on to the burn page.
    steps.insert(steps.end(), {"page 2", "shown 1020", "mark page", "controls 1", "rects 1",
                               "mark page", "controls 2", "rects 2", "press finish", "ended"});
    return steps;
}

TEST_P(WindowsWizardPacketTest, EveryFixedTextIsTheTablesString) {
    StartSim();
    ConnectPort(37);
    const ProgramRun run = Drive(WalkThroughThePages(StartUpgrade("sn")));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ShownTexts shown;
    // The walk prints the pages in order, each after a line "mark page".
    std::istringstream output(run.out);
    std::string line;
    int page = -1;
    while (std::getline(output, line)) {
        const std::vector<std::string> fields = Fields(line);
        if (fields.size() >= 2 && fields[0] == "mark") {
            ++page;
        } else if (page >= 0 && page < 3 && !fields.empty() && fields[0] == "control") {
            shown.controls[page].push_back(fields);
        }
    }
    shown.sheet = Said(run, "text");
    shown.boxes = Said(run, "box");
    for (const FixedText& expected : WizardFixedTexts()) {
        EXPECT_TRUE(Shows(shown, expected)) << expected.text;
    }
}

// The smooth bar's style bit, as <commctrl.h> gives it.
constexpr unsigned long PBS_SMOOTH_STYLE = 0x01;

int MulDivRounded(int value, int numerator, int denominator) {
    return (value * numerator + denominator / 2) / denominator;
}

TEST_P(WindowsWizardPacketTest, ControlsSitWhereTheTemplatesDialogUnitsPutThem) {
    StartSim();
    ConnectPort(49);
    const ProgramRun run = Drive(WalkThroughThePages(StartUpgrade("sn")));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::vector<std::string>> bases = Said(run, "base");
    ASSERT_EQ(bases.size(), 3u) << run.out;
    const int cx = std::atoi(bases[0][1].c_str());
    const int cy = std::atoi(bases[0][2].c_str());
    ASSERT_GT(cx, 0);
    ASSERT_GT(cy, 0);
    // Each page's rectangles follow a line "mark page"; a control is found by its id, or by its
    // text where it has no id of its own.
    std::vector<std::vector<std::string>> rects[3];
    std::vector<std::vector<std::string>> styles[3];
    std::istringstream output(run.out);
    std::string line;
    int shownPage = -1;
    while (std::getline(output, line)) {
        const std::vector<std::string> fields = Fields(line);
        if (!fields.empty() && fields[0] == "mark") {
            ++shownPage;
        } else if (shownPage >= 0 && shownPage < 3 && fields.size() == 7 && fields[0] == "rect") {
            rects[shownPage].push_back(fields);
        } else if (shownPage >= 0 && shownPage < 3 && fields.size() == 3 && fields[0] == "style") {
            styles[shownPage].push_back(fields);
        }
    }
    const DialogTemplate* pages[] = {&SetupPageTemplate(), &TransferPageTemplate(),
                                     &BurnPageTemplate()};
    for (int page = 0; page < 3; ++page) {
        for (const ControlTemplate& control : pages[page]->controls) {
            SCOPED_TRACE("page " + std::to_string(pages[page]->id) + ", control " +
                         std::to_string(control.id) + " \"" + control.text + "\"");
            const auto found = std::find_if(
                rects[page].begin(), rects[page].end(), [&](const std::vector<std::string>& rect) {
                    return std::atoi(rect[1].c_str()) == control.id &&
                           (control.id != IDC_NONE || UnescapedLineBreaks(rect[2]) == control.text);
                });
            ASSERT_NE(found, rects[page].end()) << run.out;
            const int left = std::atoi((*found)[3].c_str());
            const int top = std::atoi((*found)[4].c_str());
            const int width = std::atoi((*found)[5].c_str());
            const int height = std::atoi((*found)[6].c_str());
            EXPECT_EQ(left, MulDivRounded(control.position.x, cx, 4));
            EXPECT_EQ(top, MulDivRounded(control.position.y, cy, 8));
            if (control.kind == ControlKind::Picture) {
                // A bitmap control takes its bitmap's size.
                EXPECT_EQ(width, 161);
                EXPECT_EQ(height, 313);
            } else if (control.kind == ControlKind::ProgressBar) {
                EXPECT_EQ(width, MulDivRounded(control.position.width, cx, 4));
                EXPECT_EQ(height, MulDivRounded(control.position.height, cy, 8));
                // The templates give their bars the smooth style, which the classic theme
                // shows.
                const auto style = std::find_if(styles[page].begin(), styles[page].end(),
                                                [&](const std::vector<std::string>& s) {
                                                    return std::atoi(s[1].c_str()) == control.id;
                                                });
                ASSERT_NE(style, styles[page].end()) << run.out;
                const unsigned long bits = std::stoul((*style)[2]);
                EXPECT_EQ(bits & PBS_SMOOTH_STYLE, PBS_SMOOTH_STYLE);
            } else if (control.kind == ControlKind::DropDownList) {
                // The template's height is that of the dropped list; the closed box is one line.
                EXPECT_EQ(width, MulDivRounded(control.position.width, cx, 4));
            } else {
                EXPECT_EQ(width, MulDivRounded(control.position.width, cx, 4));
                EXPECT_EQ(height, MulDivRounded(control.position.height, cy, 8));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PacketGeneration, WindowsWizardPacketTest,
                         ::testing::Values(sim::Generation::Packet), GenerationName);

// --help and --version answer on the standard output, as the wizard does on Linux.
TEST(WindowsWizardOptionsTest, HelpAndVersionAnswerOnTheStandardOutput) {
    TempDir dir;
    const ProgramRun version =
        RunUnderWine(WIZARD_EXE_PATH, "--version", dir.File("out.txt"), dir.File("err.txt"));
    EXPECT_EQ(version.exitCode, 0);
    // The Windows build's own version, which may be of another commit than this build's.
    const std::string release =
        std::string(BUILD_VERSION).substr(0, std::string(BUILD_VERSION).find('-'));
    EXPECT_EQ(version.out.rfind("stbflash-wizard " + release, 0), 0u) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
    const ProgramRun help =
        RunUnderWine(WIZARD_EXE_PATH, "--help", dir.File("out.txt"), dir.File("err.txt"));
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out,
              "Usage: stbflash-wizard [options]\n"
              "Upgrades the firmware of a satellite receiver over a serial line.\n\n"
              "Options:\n"
              "  -h, --help     Displays help on commandline options.\n"
              "  -v, --version  Displays version information.\n"
              "  --trace FILE   Writes every byte on the serial line, the line settings and the\n"
              "                 port's identity to FILE, for a port that misbehaves.\n");
}

// A word that is no option ends either window program before any window opens, with the usage
// exit code and the reason on the standard error, as on Linux; so does a trace file that
// cannot be written.
TEST(WindowsWizardOptionsTest, AnUnknownWordOrAnUnwritableTraceIsAUsageError) {
    TempDir dir;
    struct Case {
        const char* arguments;
        const char* said;
    };
    const Case cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"-x", "unknown option '-x'"},
        {"stray", "unexpected argument 'stray'"},
        {"--trace", "--trace needs a FILE"},
        {"--trace 'Z:\\no\\such\\folder\\trace.txt'", "cannot write the trace file"},
    };
    for (const char* program : {WIZARD_EXE_PATH, STATION_EXE_PATH}) {
        for (const Case& c : cases) {
            const ProgramRun run =
                RunUnderWine(program, c.arguments, dir.File("out.txt"), dir.File("err.txt"));
            EXPECT_EQ(run.exitCode, 2) << program << " " << c.arguments;
            EXPECT_NE(run.err.find(c.said), std::string::npos)
                << program << " " << c.arguments << ": " << run.err;
            EXPECT_NE(run.err.find("--help' for the options."), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
}

}  // namespace
}  // namespace stb::test
