// stbflash upgrade, dump and ports run as processes against a simulated receiver: the stage
// lines, the boxes on stderr, the answers to the block-list question and the exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/job/job_sim_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_peer.h"

namespace stb::test {
namespace {

using ProcessRun = ProgramRun;

// Wraps the text in single quotes for an argument string that a shell splits into words: allcode +
// bootloader would otherwise arrive as three arguments. The text itself must hold no single quote,
// as that would end the quoting early.
std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// Where each of the texts stands in text, in order; npos from the first that is missing.
bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
    // The search moves forward only: each part has to be found after the end of the one before it.
    // An empty list of parts gives true.
    std::size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) {
            return false;
        }
        // Stepping past the match makes a repeated text need an occurrence of its own. With "100%"
        // listed twice, as in the upgrade test, the output must show one for the download and a
        // later one for the burn; without this step a single "100%" would satisfy both.
        at += part.size();
    }
    return true;
}

class StbflashJobTest : public JobAgainstSim {
  protected:
    // Runs the program to its end and keeps both streams apart, so that a test can demand an empty
    // stderr. Every call names the same two files, so runs made this way have to follow one
    // another. Tests that need a run still going use BackgroundStbflash with a file of its own.
    ProcessRun Stbflash(const std::string& arguments) {
        return RunProgram(STBFLASH_PATH, arguments, dir_.File("stdout.txt"),
                          dir_.File("stderr.txt"));
    }

    // Writes the layout as newer.abs in the test's folder and keeps the written image in image_,
    // which later checks compare the flash with. A second call replaces both the file and image_,
    // so anything compared with image_ means the last image made.
    std::string Image(const ImageLayout& layout) {
        const std::string path = dir_.File("newer.abs");
        image_ = WriteLayout(layout, path);
        return path;
    }

    // Reads the path from sim_, so StartSim has to run first. The trailing space lets the next
    // argument be appended directly.
    std::string Port() const { return "--port " + sim_->devicePath() + " "; }
};

// The last line a run printed on stderr: what went wrong and what to try.
std::string LastLine(const std::string& text) {
    // The trailing newlines go first, or the last line would be the empty text behind the final
    // one. For "a\nb\n" the trimmed text is "a\nb", its last newline stands at 1, and "b" is
    // returned. A text without a newline comes back whole, and an empty one stays empty.
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') {
        trimmed.pop_back();
    }
    return trimmed.substr(trimmed.rfind('\n') == std::string::npos ? 0 : trimmed.rfind('\n') + 1);
}

// The image's main code is shorter than the receiver's, so the block lists differ.
ImageLayout ShiftedLayout() {
    // Two links move and everything else stays as in NewerImageLayout, which leaves the block-list
    // question as the one thing in the way of a maincode upgrade: answered no, the run ends with
    // exit code 1 and no burn, and with --yes it burns once.
    ImageLayout layout = NewerImageLayout();
    layout.chunks[2].nextOffset = 0xF0000;
    layout.chunks[3].nextOffset = 0x90000;
    return layout;
}

// The question spans two lines of stderr. The quiet test wants it at the very start of stderr, the
// --yes test anywhere in it.
const char* const BLOCK_LIST_QUESTION =
    "stbflash: Block list not match, upgrade all code is suggested.\nAre you sure to continue?";

// Runs without --type, so it pins down what the default choice writes as well as the order of the
// stages.
TEST_P(StbflashJobTest, UpgradeShowsEachStageAndLeavesThePlannedFlash) {
    StartSim();
    const ProcessRun run = Stbflash("upgrade " + Port() + Image(NewerImageLayout()));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(
        run.out,
        {"Test serial port status ... Finished", "Collect STB information ... Finished",
         "Start downloading", "100%", "Start downloading ... Finished",
         "Start burning. DO NOT power off!", "100%", "Check the receiver's report ... Finished",
         "Program upgrade finished successfully . (receiver's report checked)"}))
        << run.out;
    EXPECT_EQ(run.err, "");
    // Whole flash contents are compared, not just the range written, so a stray byte outside the
    // planned range fails the test like a missing one inside it.
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, SIM_USERDATA_AT + 0x880));
}

// With --verify a further stage follows the report check, and the closing line changes from
// "receiver's report checked" to "read back byte for byte". That text is how a user can tell which
// of the two checks backed the success.
TEST_P(StbflashJobTest, UpgradeWithVerifyReadsBackWhatItWrote) {
    StartSim();
    const ProcessRun run =
        Stbflash("upgrade " + Port() + "--type sn --verify " + Image(NewerImageLayout()));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(
        InOrder(run.out, {"Check the receiver's report ... Finished", "Read back and compare",
                          "100%", "Read back and compare ... Finished",
                          "Program upgrade finished successfully . (read back byte for byte)"}))
        << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, SIM_MAIN_AT));
}

TEST_P(StbflashJobTest, VerifyExitsZeroOnAMatchingReceiverAndOneNamingTheOffsetOnAnother) {
    StartSim();
    const std::string image = Image(NewerImageLayout());
    // Only the sn chunk is written here. That sets up both halves of the test: the verify of sn
    // finds the image's data, the verify of maincode finds the receiver's older main code.
    ASSERT_EQ(Stbflash("upgrade " + Port() + "--type sn " + image).exitCode, 0);
    const ProcessRun same = Stbflash("verify " + Port() + "--type sn " + image);
    EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
    EXPECT_NE(same.out.find("The receiver's flash holds the image."), std::string::npos)
        << same.out;
    // The main code was never written: it differs from the first byte its header does not share
    // with the receiver's (the id and the start of the length are the same).
    const ProcessRun other = Stbflash("verify " + Port() + "--type maincode " + image);
    EXPECT_EQ(other.exitCode, 1) << other.out << other.err;
    EXPECT_NE(other.err.find("Error: Read-back failed: the flash differs from the image at offset "
                             "0x00020005"),
              std::string::npos)
        << other.err;
    // Three runs and a single burn, the upgrade's: neither verify wrote to the receiver, whether
    // it matched or not.
    EXPECT_EQ(Burns(), 1);
}

TEST_P(StbflashJobTest, UpgradeOfTheWholeImageByItsTypeName) {
    StartSim();
    const ProcessRun run =
        Stbflash("upgrade " + Port() + "--type " + Quoted("allcode + bootloader") + " " +
                 Image(NewerImageLayout()));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // This type covers the full flash, so the result has to equal the image's bytes alone, with
    // nothing left of what the receiver held before.
    EXPECT_TRUE(Flash() == image_.bytes);
}

TEST_P(StbflashJobTest, DumpWritesExactlyTheFlash) {
    StartSim();
    const std::string output = dir_.File("flash.bin");
    const ProcessRun run = Stbflash("dump " + Port() + output);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The dump's progress tells the bytes done of the length the receiver announced, as a
    // download's does.
    EXPECT_TRUE(InOrder(run.out, {"Test serial port status ... Finished", "Start Dumping Flash",
                                  "  0%  0 B of 2.0 MiB", "  100%  2.0 MiB of 2.0 MiB",
                                  "Start Dumping Flash ... Finished"}))
        << run.out;
    // ReadText gives a string, while before() is compared as Bytes, hence the conversion through
    // iterators. Comparing the full contents also catches a file that is too short or too long.
    const std::string flash = ReadText(output);
    EXPECT_TRUE(Bytes(flash.begin(), flash.end()) == before());
}

// What stands at a dump's output before it runs, and what the dump may do with it.
struct ExistingOutput {
    // Shown when a case fails, and also the stem of the case's two file names. It has to be
    // unique, because all cases run in one folder and would otherwise find each other's files.
    const char* name;
    // Puts something at out; backup is a file a link may lead to.
    std::function<void(const std::string& out, const std::string& backup)> place;
    // Put into the command line as it stands, so a text that is not empty must end with a space.
    const char* options;  // before the port
    int exitCode;
    bool replaced;  // out is then a file holding the flash; else it stays as it was
    // The beginning of stderr's last line, with {out} and {backup} for the paths.
    std::string lastLine;
};

// Exactly 25 bytes with its newline: 24 characters from "the" to "day" and one more for the line's
// end. The expected messages quote "(25 bytes)", so a change to this text has to be carried over
// to them.
constexpr const char* EARLIER_BACKUP = "the flash of another day\n";

// The unnamed second parameter is there to fit the signature of ExistingOutput::place. The stream
// is a temporary, so it is closed at the end of the statement and the text is in the file before
// stbflash starts.
void PlaceFile(const std::string& out, const std::string&) {
    std::ofstream(out) << EARLIER_BACKUP;
}

// The link stands at the dump's output path and leads to backup, which gets the earlier text. A
// dump that wrote through the link would therefore change backup, and the test would see it.
void PlaceLink(const std::string& out, const std::string& backup) {
    std::ofstream(backup) << EARLIER_BACKUP;
    std::filesystem::create_symlink(backup, out);
}

// Replaces every occurrence of each mark: the link message names {backup} twice and both have to
// become the path. The search starts at the beginning again after each replacement, so a path must
// not contain the mark it stands for, or the loop would not end.
std::string WithPaths(std::string text, const std::string& out, const std::string& backup) {
    for (const auto& [mark, path] : {std::pair{"{out}", out}, std::pair{"{backup}", backup}}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
            text.replace(at, std::string(mark).size(), path);
        }
    }
    return text;
}

class DumpOntoExistingOutput : public StbflashJobTest {
  public:
    static const std::vector<ExistingOutput>& Cases();
};

const std::vector<ExistingOutput>& DumpOntoExistingOutput::Cases() {
    // An empty lastLine goes with the cases that succeed. Every text begins with the empty text,
    // so the check of the last line then holds whatever was printed, and the exit code and the
    // file's contents decide.
    static const std::vector<ExistingOutput> cases = {
        {"a_file_is_kept_without_force", PlaceFile, "", 1, false,
         "stbflash: not dumped: {out} exists (25 bytes) — name another file, or give --force to "
         "replace it"},
        {"a_file_is_replaced_with_force", PlaceFile, "--force ", 0, true, ""},
        {"a_link_is_kept_without_force", PlaceLink, "", 1, false,
         "stbflash: not dumped: {out} is a symbolic link to {backup}; the dump would replace the "
         "link ({backup} stays as it is) — name another file, or give --force"},
        {"a_link_is_replaced_itself_with_force", PlaceLink, "--force ", 0, true, ""},
        {"a_link_to_nothing_is_kept_without_force",
         [](const std::string& out, const std::string& backup) {
             // backup is not created here, so the link dangles. A check that follows links would
             // report that nothing exists at out, yet the dump still has to notice the link and
             // refuse.
             std::filesystem::create_symlink(backup, out);
         },
         "", 1, false, "stbflash: not dumped: {out} is a symbolic link to {backup}; "},
        {"a_folder_is_refused_even_with_force",
         [](const std::string& out, const std::string&) { std::filesystem::create_directory(out); },
         "--force ", 1, false, "stbflash: not dumped: Can not open file! ({out}: not a regular"},
    };
    return cases;
}

// Goes through the whole table with one simulated receiver. Refused cases must end before the port
// is touched, and accepted ones must leave a regular file holding the flash.
TEST_P(DumpOntoExistingOutput, ReplacesItOnlyWithForceAndNeverWhatALinkLeadsTo) {
    StartSim();
    for (const ExistingOutput& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string out = dir_.File(std::string(c.name) + ".bin");
        const std::string backup = dir_.File(std::string(c.name) + "-backup.bin");
        c.place(out, backup);
        const ProcessRun run = Stbflash("dump " + std::string(c.options) + Port() + out);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        // rfind with position 0 can match only at the start, so comparing it with 0 asks whether
        // the line begins with the expected text. The same idiom serves throughout these tests.
        EXPECT_EQ(LastLine(run.err).rfind(WithPaths(c.lastLine, out, backup), 0), 0u) << run.err;
        if (c.replaced) {
            // is_symlink looks at the path itself and not at its target. This shows that the link
            // was replaced by the dump; reading the flash through out would succeed just as well
            // if the link were still there.
            EXPECT_FALSE(std::filesystem::is_symlink(out));
            const std::string flash = ReadText(out);
            EXPECT_TRUE(Bytes(flash.begin(), flash.end()) == before());
        } else {
            // The connection test is the first stage an accepted dump prints, so its absence shows
            // that the refusal came before any exchange with the receiver.
            EXPECT_EQ(run.out.find("Test serial port status"), std::string::npos)
                << "refused before the port is opened: " << run.out;
            // This check follows links. A kept file and a link to the earlier backup are read and
            // compared, while the folder and the dangling link are passed over because there is no
            // text to read.
            if (std::filesystem::is_regular_file(out)) {
                EXPECT_EQ(ReadText(out), EARLIER_BACKUP);
            }
        }
        // True for the two PlaceLink cases alone, with and without --force. The forced one is the
        // sharper of them: out now holds the flash and backup must still hold the earlier text.
        if (std::filesystem::exists(backup)) {
            EXPECT_EQ(ReadText(backup), EARLIER_BACKUP) << "what a link leads to is never written";
        }
    }
}

// Under --json an existing output is a plain refusal. Nothing waits for an answer, and the reason
// and the advice, which the text form joins with a dash, come as separate fields.
TEST_P(DumpOntoExistingOutput, AsJsonIsRefusedWithoutAQuestion) {
    StartSim();
    const std::string out = dir_.File("flash.bin");
    PlaceFile(out, "");
    const ProcessRun run = Stbflash("dump --json " + Port() + out);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    // The whole of stdout is parsed as one value, so a second object after the first would make it
    // invalid: the refusal comes without any events before it. With exceptions turned off, bad
    // input gives a discarded value, which the next line turns into a readable failure.
    const nlohmann::json result = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(result.is_discarded()) << run.out;
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["summary"], "not dumped: " + out + " exists (25 bytes)");
    EXPECT_EQ(result["hint"], "name another file, or give --force to replace it");
    EXPECT_EQ(ReadText(out), EARLIER_BACKUP);
}

struct ReplaceAnswer {
    const char* name;
    // The newline is added when the answer is sent, so the empty text means just Enter. "\x03" is
    // the Ctrl-C character, which a terminal normally turns into an interrupt signal instead of
    // passing it on as input.
    const char* typed;  // the line typed at the question
    int exitCode;       // -1: ended by a signal
    bool replaced;
};

TEST_P(DumpOntoExistingOutput, OnATerminalTheQuestionDecidesAndNoIsTheDefault) {
    StartSim();
    const ReplaceAnswer answers[] = {
        {"yes", "y", 0, true},
        {"no", "n", 1, false},
        {"just_enter", "", 1, false},
        {"ctrl_c_ends_the_program", "\x03", -1, false},
    };
    for (const ReplaceAnswer& answer : answers) {
        SCOPED_TRACE(answer.name);
        const std::string out = dir_.File(std::string(answer.name) + ".bin");
        PlaceFile(out, "");
        // The callback is handed the output seen so far and may find the question there more than
        // once; this flag keeps the answer from being typed twice. It becomes true only when the
        // full line was written, so it also proves that the question appeared.
        bool asked = false;
        const ProgramRun run =
            RunOnTerminal(STBFLASH_PATH, {"dump", "--port", sim_->devicePath(), out}, 80, 24,
                          [&](int master, const std::string& seen) {
                              if (!asked && seen.find("Replace it? [y/N] ") != std::string::npos) {
                                  const std::string line = std::string(answer.typed) + "\n";
                                  asked = write(master, line.data(), line.size()) ==
                                          static_cast<ssize_t>(line.size());
                              }
                          });
        EXPECT_TRUE(asked) << run.out;
        EXPECT_NE(run.out.find("stbflash: " + out + " exists (25 bytes). Replace it? [y/N] "),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.exitCode, answer.exitCode) << run.out;
        if (answer.replaced) {
            const std::string flash = ReadText(out);
            EXPECT_TRUE(Bytes(flash.begin(), flash.end()) == before());
        } else {
            EXPECT_EQ(ReadText(out), EARLIER_BACKUP);
        }
    }
}

// Tests written with TEST_P belong to the suite they name and are not inherited. This runs the
// three tests of DumpOntoExistingOutput once each and repeats none of StbflashJobTest's.
INSTANTIATE_TEST_SUITE_P(PacketGeneration, DumpOntoExistingOutput,
                         ::testing::Values(sim::Generation::Packet), GenerationName);

// The progress line as drawn on the terminal: each drawing after the cursor's return and the
// erase of the line. Every figure in it must be whole.
std::vector<std::string> ProgressDrawings(const std::string& out) {
    // Two spaces, the bar of # and ., the percentage, and then perhaps figures separated by
    // commas: bytes done of the total, the rate, the time left, the retries. "  [##..]  50%  1.0
    // MiB of 2.0 MiB, 90.1 KiB/s, 0:11 left, 1 retry" matches. Since the whole drawing has to
    // match, one that ends inside a figure, as in "1.0 Mi", does not.
    static const std::regex drawn(
        "  \\[[#.]*\\] +[0-9]+%(  ((, )?([0-9.]+ [KM]?i?B of [0-9.]+ [KM]?i?B|[0-9.]+ [KM]?i?B/s|"
        "[0-9:]+ left|[0-9]+ retr(y|ies)))+)?");
    std::vector<std::string> drawings;
    const std::string redraw = "\r\x1b[K";
    for (std::size_t at = out.find(redraw); at != std::string::npos; at = out.find(redraw, at)) {
        at += redraw.size();
        // A drawing ends where the next carriage return or newline begins. When none follows, end
        // is npos and the huge length is cut by substr to what remains of the output.
        const std::size_t end = out.find_first_of("\r\n", at);
        const std::string drawing = out.substr(at, end - at);
        // Other things are also drawn after a return and an erase, or nothing at all is; only a
        // text that opens like the bar is checked and kept.
        if (drawing.rfind("  [", 0) == 0) {
            EXPECT_TRUE(std::regex_match(drawing, drawn)) << "a figure cut: " << drawing;
            drawings.push_back(drawing);
        }
    }
    return drawings;
}

// The line's look is the same for both generations; the packet one is the quicker.
class StbflashNarrowTerminalTest : public StbflashJobTest {};

TEST_P(StbflashNarrowTerminalTest, OnEightyColumnsTheProgressLineFitsAndIsRedrawnInPlace) {
    sim::SimOptions options = FastOptions();
    // Long enough for the rate and the time left; a garbled reply now and then for the retries.
    options.paceBaud = 8'000'000;
    options.faults.corruptReply = 0.003;
    options.faults.seed = 3;
    StartSim(options);
    constexpr unsigned short COLUMNS = 80;
    const ProgramRun run = RunOnTerminal(
        STBFLASH_PATH,
        {"upgrade", "--type", "allcode", "--port", sim_->devicePath(), Image(NewerImageLayout())},
        COLUMNS, 24);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::string> drawings = ProgressDrawings(run.out);
    // Without this the loop below would have nothing to look at and its checks would pass unseen.
    ASSERT_FALSE(drawings.empty()) << run.out;
    bool everyFigure = false;
    for (const std::string& drawing : drawings) {
        // Strictly less than 80, so at most 79 characters. Once a line has wrapped, a carriage
        // return goes back only to the start of its second row and the first stays on the screen.
        // Bytes can stand for columns here because the pattern in ProgressDrawings admits ASCII
        // only.
        EXPECT_LT(drawing.size(), COLUMNS) << "a line that wraps cannot be redrawn: " << drawing;
        // One drawing has to carry all four figures together. The separators after the rate and
        // the time left also fix the order: bytes, rate, time left, retries.
        everyFigure = everyFigure || (drawing.find(" of ") != std::string::npos &&
                                      drawing.find("/s, ") != std::string::npos &&
                                      drawing.find(" left, ") != std::string::npos &&
                                      drawing.find(" retr") != std::string::npos);
    }
    EXPECT_TRUE(everyFigure) << "the bar narrows before a figure goes:\n" << run.out;
    // Redrawn in place: between the stage's label and its end the bar's line ends once.
    const std::string label = "Start downloading ...\r\n";
    const std::size_t from = run.out.find(label);
    const std::size_t to = run.out.find("Start downloading ... Finished");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << run.out;
    const std::string bar = run.out.substr(from + label.size(), to - from - label.size());
    // The first newline between the label and the stage's end must be the last character there. A
    // bar printed on a fresh line for each step would put a newline earlier.
    EXPECT_EQ(bar.find('\n'), bar.size() - 1) << bar;
}

INSTANTIATE_TEST_SUITE_P(PacketGeneration, StbflashNarrowTerminalTest,
                         ::testing::Values(sim::Generation::Packet), GenerationName);

// Failure takes functions on EachFailure&, and EachFailure returns a table of Failure, so one of
// them has to be declared ahead. A reference needs no more than the declaration.
class EachFailure;

struct Failure {
    const char* name;
    // May be empty; the receiver then runs with FastOptions as they are.
    std::function<void(sim::SimOptions&)> receiver;  // how the simulated receiver differs
    // The command's arguments, made by the fixture (its image, its port, its folder).
    std::function<std::string(EachFailure&)> arguments;
    int exitCode;
    std::string lastLine;   // the beginning of stderr's last line
    std::string hint = {};  // what to try, at the end of that line; unchecked when empty
    // Stays 0 for everything refused before the burn. The cases whose fault shows only in a check
    // after the burn set it to 1, since by then the flash has been written.
    int burns = 0;          // burns the receiver carried out
};

class EachFailure : public StbflashJobTest {
  public:
    static const std::vector<Failure>& Cases();
    // The table's arguments reach the fixture's helpers through these.
    std::string ImageOf(const ImageLayout& layout) { return Image(layout); }
    std::string PortArgument() const { return Port(); }
    std::string File(const std::string& name) { return dir_.File(name); }
    // The image with one byte of its main code changed, so that its CRC no longer holds.
    std::string DamagedImageOf(const ImageLayout& layout) {
        // Image writes the intact file first and fills image_. The copy is changed and written
        // over the same path, so image_ still holds the undamaged bytes. Flipping a bit changes
        // the byte whatever it held, which setting a fixed value would not guarantee.
        const std::string path = Image(layout);
        Bytes bytes = image_.bytes;
        bytes[SIM_MAIN_AT + 0x1000] ^= 0x01;
        WriteBytes(bytes, path);
        return path;
    }
};

// Only the announced size differs from NewerImageLayout, so the refusal has to come from comparing
// 4 MiB with the receiver's 2 MiB.
ImageLayout FourMibLayout() {
    ImageLayout layout = NewerImageLayout();
    layout.imageSize = IMAGE_SIZE_4M;
    return layout;
}

const std::vector<Failure>& EachFailure::Cases() {
    static const std::vector<Failure> cases = {
        {"block_list_question_answered_no", nullptr,
         [](EachFailure& t) {
             // No --yes is given, so the question ends as No. The advice names both ways on,
             // --type allcode and --yes.
             return "upgrade " + t.PortArgument() + "--type maincode " + t.ImageOf(ShiftedLayout());
         },
         1,
         "stbflash: not upgraded: the receiver's chunk list differs from the image's and the "
         "question was answered No — --type allcode writes the image's own layout; --yes writes "
         "the chunk into the receiver's"},
        {"image_for_other_hardware",
         [](sim::SimOptions& o) { o.factory.hardwareText = "7726K2 HW.A"; },
         [](EachFailure& t) {
             return "upgrade " + t.PortArgument() + t.ImageOf(NewerImageLayout());
         },
         1,
         "stbflash: not upgraded: SW is not designed for this HW, please change back to offical "
         "SW! (the image's hardware text is \"7726K1 HW.B\", the receiver's \"7726K2 HW.A\") — "
         "choose an "
         "image made for this receiver"},
        {"image_for_another_flash_size", nullptr,
         [](EachFailure& t) { return "upgrade " + t.PortArgument() + t.ImageOf(FourMibLayout()); },
         1,
         "stbflash: not upgraded: Flash size of the image does not match the STB, please check "
         "it! (the image is made for 4 MiB of flash, the receiver has 2 MiB)"},
        {"one_chunk_on_a_damaged_receiver", [](sim::SimOptions& o) { o.damaged = true; },
         [](EachFailure& t) {
             return "upgrade " + t.PortArgument() + "--type maincode " +
                    t.ImageOf(NewerImageLayout());
         },
         1,
         "stbflash: not upgraded: Slave data has been destroyed, need upgrade all code! (the "
         "receiver reports its flash data as destroyed) — choose --type allcode"},
        {"port_that_does_not_exist", nullptr,
         [](EachFailure& t) {
             // A name in the test's own folder that nothing creates, so the port is absent on
             // whatever machine the test runs.
             return "dump --port " + t.File("no-such-tty") + " " + t.File("flash.bin");
         },
         1, "stbflash: cannot open "},
        {"repeat_on_a_port_that_does_not_exist_ends_at_once", nullptr,
         [](EachFailure& t) {
             // A port that is absent from the start ends even a --repeat run at once. This differs
             // from a port that goes away after a receiver was done:
             // RepeatSaysOnceThatThePortIsGoneAndWaitsForIt expects the run to wait for that one.
             return "upgrade --repeat --port " + t.File("no-such-tty") + " " +
                    t.ImageOf(NewerImageLayout());
         },
         1, "stbflash: cannot open "},
        {"image_that_does_not_exist", nullptr,
         [](EachFailure& t) { return "upgrade " + t.PortArgument() + t.File("missing.abs"); }, 1,
         "stbflash: not upgraded: Can not open file! ("},
        {"dump_onto_an_existing_file", nullptr,
         [](EachFailure& t) {
             // The file is made while the arguments are put together, which happens just before
             // the run, so it is in place when stbflash looks at the output path.
             std::ofstream(t.File("kept.bin")) << EARLIER_BACKUP;
             return "dump " + t.PortArgument() + t.File("kept.bin");
         },
         1, "stbflash: not dumped: "},
        {"dump_into_a_missing_folder", nullptr,
         [](EachFailure& t) { return "dump " + t.PortArgument() + t.File("none/flash.bin"); }, 1,
         "stbflash: not dumped: Can not open file! (",
         "check the file's folder, its permissions and the free space"},
        {"damaged_image_file", nullptr,
         [](EachFailure& t) {
             return "upgrade " + t.PortArgument() + t.DamagedImageOf(NewerImageLayout());
         },
         1, "stbflash: not upgraded: File format illegal, please check it! (",
         "the image file is damaged or incomplete: copy it again from its source"},
        {"hostile_image_text_in_the_reason",
         [](sim::SimOptions& o) { o.factory.hardwareText = "7726K2 HW.A"; },
         [](EachFailure& t) {
             // The image's hardware text carries the escape sequence that clears a screen and a
             // bell character. The expected line shows them as the visible texts \x1B and \x07:
             // text from an image must not reach the user's terminal as control codes.
             return "upgrade " + t.PortArgument() +
                    t.ImageOf(NewerImageLayout(SUITED_LOADER, "7726K1\x1b[2J\x07"));
         },
         1,
         "stbflash: not upgraded: SW is not designed for this HW, please change back to offical "
         "SW! (the image's hardware text is \"7726K1\\x1B[2J\\x07\", the receiver's \"7726K2 "
         "HW.A\")",
         "choose an image made for this receiver"},
        {"flash_bytes_differ_after_the_burn",
         [](sim::SimOptions& o) { o.flashFaults.badCells = {SIM_SN_AT + 0x200}; },
         [](EachFailure& t) {
             // One worn cell in the sn chunk, 0x200 past its start, gives the reported offset
             // 0x00010200 and a count of 1 byte. The fault is found by the read-back that --verify
             // adds, after the burn, hence one burn.
             return "upgrade " + t.PortArgument() + "--type sn --verify " +
                    t.ImageOf(NewerImageLayout());
         },
         1,
         "stbflash: not upgraded: Read-back failed: the flash differs from the image at offset "
         "0x00010200 (1 byte differs).",
         "the receiver kept other bytes than it was sent: its flash may be worn — run the upgrade "
         "again, and if it fails again, replace or repair the receiver's flash",
         1},
        {"report_differs_after_the_burn",
         [](sim::SimOptions& o) { o.flashFaults.wrongReportAfterBurn = true; },
         [](EachFailure& t) {
             // No --verify here: the receiver's own report after the burn is what gives the fault
             // away.
             return "upgrade " + t.PortArgument() + "--type maincode " +
                    t.ImageOf(NewerImageLayout());
         },
         1, "stbflash: not upgraded: Check after burn failed: chunk ",
         "the receiver kept other bytes than it was sent: its flash may be worn — run the upgrade "
         "again, and if it fails again, replace or repair the receiver's flash",
         1},
        // A worn cell in the written chunk's next field ends the receiver's chain there.
        {"chain_cut_after_the_burn",
         [](sim::SimOptions& o) {
             // The main code is the third chunk of five. With its link spoilt the receiver can
             // follow the chain up to that chunk and no further, which is where "ends after 3
             // chunks, expected 5" comes from.
             o.flashFaults.badCells = {SIM_MAIN_AT + HEADER_NEXT_OFFSET + 1};
         },
         [](EachFailure& t) {
             return "upgrade " + t.PortArgument() + "--type maincode " +
                    t.ImageOf(NewerImageLayout());
         },
         1,
         "stbflash: not upgraded: Check after burn failed: the receiver's chain ends after 3 "
         "chunks, expected 5.",
         "the receiver no longer lists the chunks behind the place written: keep it powered and "
         "run the upgrade again with --type allcode, which writes every chunk and their links",
         1},
        {"verify_on_a_receiver_that_differs", nullptr,
         [](EachFailure& t) {
             // The receiver was not upgraded first, so its flash still differs from the newer
             // image. The advice is to upgrade, not to suspect worn flash as after a failed burn.
             return "verify " + t.PortArgument() + t.ImageOf(NewerImageLayout());
         },
         1, "stbflash: not verified: Read-back failed: the flash differs from the image at offset ",
         "the receiver holds other data than this image: upgrade it with the image"},
        {"dump_length_beyond_the_flash",
         [](sim::SimOptions& o) { o.announcedDumpLength = IMAGE_SIZE_4M; },
         [](EachFailure& t) { return "dump " + t.PortArgument() + t.File("flash.bin"); }, 1,
         "stbflash: not dumped: The receiver announced a dump of 4194304 bytes, but its flash "
         "holds 2097152 bytes. Nothing was written.",
         "the receiver announced a wrong length: run the dump again, and if it repeats, check the "
         "cable"},
    };
    return cases;
}

// Runs the whole table, giving each case a receiver of its own with its own faults. The last line
// of stderr is checked at both ends: what went wrong at the beginning, what to try at the end.
TEST_P(EachFailure, EndsWithOneLineOfWhatWentWrongAndWhatToTryAndBurnsNothing) {
    for (const Failure& failure : Cases()) {
        SCOPED_TRACE(failure.name);
        sim::SimOptions options = FastOptions();
        // Calling an empty std::function throws, so the cases without a change to the receiver are
        // left out here.
        if (failure.receiver) {
            failure.receiver(options);
        }
        StartSim(options);
        // The arguments are made only now because most of them ask for the simulator's port, which
        // exists after StartSim.
        const ProcessRun run = Stbflash(failure.arguments(*this));
        EXPECT_EQ(run.exitCode, failure.exitCode) << run.out << run.err;
        const std::string last = LastLine(run.err);
        EXPECT_EQ(last.rfind(failure.lastLine, 0), 0u) << run.err;
        if (!failure.hint.empty()) {
            const std::string ending = " — " + failure.hint;
            // The length is compared first: for a last line shorter than the ending the
            // subtraction would wrap round to a huge position, and compare would throw.
            EXPECT_TRUE(last.size() >= ending.size() &&
                        last.compare(last.size() - ending.size(), ending.size(), ending) == 0)
                << last;
        }
        EXPECT_EQ(Burns(), failure.burns);
        // Ends this case's simulator so that the next StartSim begins afresh; the burns are
        // counted before it. GoogleTest calls TearDown once more after the test body, so it has to
        // bear a second call.
        TearDown();
    }
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, EachFailure, ::testing::ValuesIn(BOTH_GENERATIONS),
                         GenerationName);

// Every line of a --json run as an object; a line that is not one fails the test.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
    std::vector<nlohmann::json> objects;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // Parsed without exceptions, so a broken line is reported with its text and the remaining
        // lines are still read. The checks are EXPECT and not ASSERT because a fatal assertion can
        // be used only in a function returning void; a discarded value may therefore be among the
        // results.
        objects.push_back(nlohmann::json::parse(line, nullptr, false));
        EXPECT_FALSE(objects.back().is_discarded()) << line;
        EXPECT_TRUE(objects.back().contains("event") && objects.back().contains("time")) << line;
    }
    return objects;
}

TEST_P(StbflashJobTest, JsonWritesOneObjectPerEventAndEndsWithTheResult) {
    StartSim();
    const ProcessRun run = Stbflash("upgrade --json " + Port() + Image(NewerImageLayout()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<nlohmann::json> events = JsonLines(run.out);
    // front() and back() below need a list that is not empty, so too few lines must end the test
    // here.
    ASSERT_GE(events.size(), 3u) << run.out;
    EXPECT_EQ(events.front()["event"], "job");
    EXPECT_EQ(events.front()["kind"], "upgrade");
    EXPECT_EQ(events.front()["port"], sim_->devicePath());
    const nlohmann::json& result = events.back();
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["command"], "upgrade");
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["exitCode"], 0);
    std::vector<std::string> stages;
    // Below every possible percentage, so a first report of 0 is accepted. Equal values may follow
    // one another, and a smaller one fails. That the last value is 100 also proves that download
    // progress was reported at all.
    int lastDownloadPercent = -1;
    for (const nlohmann::json& event : events) {
        // The kind of event is tested first so that "state" is read from stage events alone: on a
        // const json object, operator[] with an absent key is undefined.
        if (event["event"] == "stage" && event["state"] == "finished") {
            stages.push_back(event["stage"]);
        }
        if (event["event"] == "progress" && event["stage"] == "download") {
            EXPECT_GE(event["percent"].get<int>(), lastDownloadPercent);
            lastDownloadPercent = event["percent"];
            EXPECT_LE(event["bytes"].get<std::uint64_t>(),
                      event["totalBytes"].get<std::uint64_t>());
        }
    }
    EXPECT_EQ(lastDownloadPercent, 100);
    // The full list in its order, so an extra, lost or swapped stage fails. No read-back stage is
    // among them because the run has no --verify.
    EXPECT_EQ(stages,
              (std::vector<std::string>{"load_image", "open_port", "connect", "collect_info",
                                        "set_address", "download", "burn", "report_check"}));
}

TEST_P(StbflashJobTest, VerifyAsJsonEndsWithItsResult) {
    StartSim();
    const std::string flash = dir_.File("flash.abs");
    // The receiver's own flash, just dumped, serves as the image. The verify after it must
    // therefore match without any upgrade before it.
    ASSERT_EQ(Stbflash("dump --quiet " + Port() + flash).exitCode, 0);
    const ProcessRun run = Stbflash("verify --json " + Port() + flash);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<nlohmann::json> events = JsonLines(run.out);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["kind"], "verify");
    EXPECT_EQ(events.back()["event"], "result");
    EXPECT_EQ(events.back()["command"], "verify");
    EXPECT_EQ(events.back()["summary"], "verified (read back byte for byte)");
}

TEST_P(StbflashJobTest, JsonOfAFailureEndsWithTheResultsReasonAndHint) {
    StartSim();
    const ProcessRun run =
        Stbflash("upgrade --json " + Port() + "--type maincode " + Image(ShiftedLayout()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "") << "the question is answered by --yes alone, and written as an event";
    const std::vector<nlohmann::json> events = JsonLines(run.out);
    ASSERT_FALSE(events.empty());
    bool asked = false;
    for (const nlohmann::json& event : events) {
        // Under --json the question and its answer come as one event. Nobody is asked, and without
        // --yes the answer is no.
        asked = asked || (event["event"] == "question" && event["answer"] == "no");
    }
    EXPECT_TRUE(asked) << run.out;
    const nlohmann::json& result = events.back();
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["exitCode"], 1);
    EXPECT_EQ(result["summary"].get<std::string>().rfind("not upgraded: ", 0), 0u);
    EXPECT_NE(result["hint"], "");
    EXPECT_EQ(Burns(), 0);
}

TEST_P(StbflashJobTest, QuietPrintsNothingForASuccessAndOneLineForAFailure) {
    StartSim();
    const ProcessRun good = Stbflash("upgrade --quiet " + Port() + Image(NewerImageLayout()));
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(good.out, "");
    EXPECT_EQ(good.err, "");
    // The second image is written over the first one's file and its block list differs from the
    // receiver's. Quiet keeps stdout empty even so, while the question and the reason for the
    // failure still go to stderr.
    const ProcessRun bad =
        Stbflash("upgrade --quiet " + Port() + "--type maincode " + Image(ShiftedLayout()));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.rfind(BLOCK_LIST_QUESTION, 0), 0u) << "a question is still asked";
    EXPECT_EQ(LastLine(bad.err).rfind("stbflash: not upgraded: ", 0), 0u) << bad.err;
}

TEST_P(StbflashJobTest, YesAnswersTheBlockListQuestion) {
    StartSim();
    const ProcessRun run =
        Stbflash("upgrade " + Port() + "--type maincode --yes " + Image(ShiftedLayout()));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // --yes answers the question but does not hide it: the user can still read what was agreed to.
    EXPECT_NE(run.err.find(BLOCK_LIST_QUESTION), std::string::npos) << run.err;
    EXPECT_EQ(Burns(), 1);
}

TEST_P(StbflashJobTest, AnUnknownTypeIsAUsageErrorNamingTheItems) {
    StartSim();
    const ProcessRun run =
        Stbflash("upgrade " + Port() + "--type kernel " + Image(NewerImageLayout()));
    // Exit code 2 stands for a wrong command line, 1 for a job that was refused or failed. The
    // message has to list the names that would have been accepted.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("\"maincode\""), std::string::npos) << run.err;
}

TEST_P(StbflashJobTest, PortsListsARunningSimulatorAndItsNumberReachesIt) {
    // A simulator folder of its own: in the shared one, the simulators of the tests beside this
    // one come and go, and a number could name one of them by the time the dump reads the list.
    const std::string runtime = dir_.File("runtime");
    std::filesystem::create_directories(runtime + "/stbsim");
    // The XDG base directory specification asks for a runtime folder that its owner alone may
    // enter.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string link = runtime + "/stbsim/job-cli-test";
    sim::SimOptions options = FastOptions();
    // The link has to be among the options before StartSim, as the simulator gets them when it
    // starts.
    options.linkPath = link;
    StartSim(options);
    // Like the fixture's Stbflash, but with the runtime folder set for this one command. Both runs
    // go through it, so the number printed by ports and the number given to dump refer to the same
    // list.
    const auto stbflash = [&](const std::string& arguments) {
        return RunProgram("XDG_RUNTIME_DIR=" + runtime + " " + STBFLASH_PATH, arguments,
                          dir_.File("stdout.txt"), dir_.File("stderr.txt"));
    };
    const ProcessRun ports = stbflash("ports");
    ASSERT_EQ(ports.exitCode, 0) << ports.err;
    std::istringstream lines(ports.out);
    std::string line;
    std::string number;
    while (std::getline(lines, line)) {
        if (line.find(link) != std::string::npos) {
            // The number is the text before the line's first space, so "1 /some/path" gives "1".
            // If no line names the link, number stays empty and the assertion below prints the
            // list.
            number = line.substr(0, line.find(' '));
        }
    }
    ASSERT_FALSE(number.empty()) << ports.out;
    const ProcessRun dump = stbflash("dump --port " + number + " " + dir_.File("flash.bin"));
    EXPECT_EQ(dump.exitCode, 0) << dump.out << dump.err;
    EXPECT_NE(dump.out.find("of `stbflash ports`: " + link + "\n"), std::string::npos) << dump.out;
}

// Runs stbflash with these arguments in the background, its output in a file.
class BackgroundStbflash : public BackgroundProgram {
  public:
    // The arguments are separate strings and pass through no shell, so a type name with spaces
    // needs no Quoted. The start is checked with EXPECT because a fatal assertion cannot be used
    // in a constructor.
    BackgroundStbflash(const std::vector<std::string>& arguments, const std::string& out)
        : BackgroundProgram(STBFLASH_PATH, arguments, out) {
        EXPECT_TRUE(started());
    }
};

TEST_P(StbflashJobTest, CtrlCBetweenRepeatedJobsEndsCleanly) {
    StartSim();
    BackgroundStbflash run(
        {"upgrade", "--repeat", "--port", sim_->devicePath(), Image(NewerImageLayout())},
        dir_.File("out.txt"));
    // The interrupt must fall into the pause between receivers, so the test waits for the line
    // that announces it. During a download the same signal gives exit code 130.
    ASSERT_TRUE(run.WaitFor("Next receiver in 15 s", 20000)) << run.Output();
    run.Interrupt();
    EXPECT_EQ(run.Wait(2000), 0) << run.Output();
    EXPECT_NE(run.Output().find("1 upgraded, 0 failed"), std::string::npos) << run.Output();
    EXPECT_EQ(Burns(), 1);
}

TEST_P(StbflashJobTest, CtrlCDuringTheDownloadCancelsItWithoutABurn) {
    sim::SimOptions options = FastOptions();
    options.paceBaud = 115200;  // a download that lasts long enough to be interrupted
    StartSim(options);
    BackgroundStbflash run({"upgrade", "--type", "allcode + bootloader", "--port",
                            sim_->devicePath(), Image(NewerImageLayout())},
                           dir_.File("out.txt"));
    // Interrupting only after this line makes sure that the download has begun; an earlier signal
    // would end the handshake and the advice about the waiting receiver would not fit.
    ASSERT_TRUE(run.WaitFor("Start downloading", 20000)) << run.Output();
    run.Interrupt();
    // 130 is the usual code for a program ended by Ctrl-C: 128 plus 2, the number of the interrupt
    // signal.
    EXPECT_EQ(run.Wait(10000), 130) << run.Output();
    // The echo generation, told nothing, waits on for the rest of the download.
    EXPECT_EQ(LastLine(run.Output()),
              std::string("stbflash: cancelled — nothing was burnt") +
                  (GetParam() == sim::Generation::Echo
                       ? " — the receiver waits on for the rest of the download: switch it off "
                         "and on before the next job"
                       : ""))
        << run.Output();
    // The transfer was broken off on purpose and must not be reported as a failed one besides.
    EXPECT_EQ(run.Output().find("Transfer data failed."), std::string::npos) << run.Output();
    EXPECT_EQ(Burns(), 0);
}

TEST_P(StbflashJobTest, CtrlCWhileWaitingForTheReceiverSaysSoAndCancels) {
    // The port can be opened like a real one, but nothing ever answers at its other end, so the
    // handshake goes on until the interrupt. No simulator is started for this test.
    PtyPair silent;  // a line with no receiver switched on
    BackgroundStbflash run({"upgrade", "--port", silent.slavePath(), Image(NewerImageLayout())},
                           dir_.File("out.txt"));
    ASSERT_TRUE(run.WaitFor(
        "waiting for the receiver on " + silent.slavePath() + " — switch it on now", 20000))
        << run.Output();
    run.Interrupt();
    EXPECT_EQ(run.Wait(5000), 130) << run.Output();
    // The same words for both generations: no download had begun, so there is no receiver left
    // waiting for the rest of one.
    EXPECT_EQ(LastLine(run.Output()), "stbflash: cancelled — nothing was burnt") << run.Output();
}

// A --repeat run ends by Ctrl-C, with the exit code of its receivers: a handshake that no
// receiver has answered yet is as the pause between receivers, and one cut short is cancelled.
TEST_P(StbflashJobTest, CtrlCEndsARepeatRunByWhatHappenedToItsReceivers) {
    PtyPair silent;  // no receiver switched on yet
    BackgroundStbflash waiting(
        {"upgrade", "--repeat", "--port", silent.slavePath(), Image(NewerImageLayout())},
        dir_.File("waiting.txt"));
    ASSERT_TRUE(waiting.WaitFor("waiting for the receiver on " + silent.slavePath(), 20000))
        << waiting.Output();
    waiting.Interrupt();
    // 0 where the same interrupt without --repeat gives 130: no receiver has answered yet, so no
    // job was cut short.
    EXPECT_EQ(waiting.Wait(5000), 0) << waiting.Output();
    EXPECT_EQ(LastLine(waiting.Output()), "0 upgraded, 0 failed") << waiting.Output();

    sim::SimOptions options = FastOptions();
    options.paceBaud = 115200;  // a download that lasts long enough to be interrupted
    StartSim(options);
    BackgroundStbflash downloading({"upgrade", "--repeat", "--type", "allcode + bootloader",
                                    "--port", sim_->devicePath(), Image(NewerImageLayout())},
                                   dir_.File("downloading.txt"));
    ASSERT_TRUE(downloading.WaitFor("Start downloading", 20000)) << downloading.Output();
    downloading.Interrupt();
    // Here a receiver was in the middle of its download, so the run counts as cancelled and the
    // summary says that the last one was not burnt.
    EXPECT_EQ(downloading.Wait(10000), 130) << downloading.Output();
    EXPECT_NE(downloading.Output().find("0 upgraded, 0 failed; the last was not burnt"),
              std::string::npos)
        << downloading.Output();
    EXPECT_EQ(Burns(), 0);
}

// The handshake's full 30 s and the 15 s between receivers: labelled slow.
class StbflashSlowTest : public StbflashJobTest {};

TEST_P(StbflashSlowTest, RepeatCountsTwoReceiversAndWaitsOnThroughAGap) {
    sim::SimOptions options = FastOptions();
    options.nextBoxAfterMs = 0;  // after a reboot the next box is switched on by the test alone
    StartSim(options);
    BackgroundStbflash run(
        {"upgrade", "--repeat", "--port", sim_->devicePath(), Image(NewerImageLayout())},
        dir_.File("out.txt"));
    ASSERT_TRUE(run.WaitFor("So far 1 upgraded, 0 failed.", 30000)) << run.Output();
    // A whole handshake goes unanswered: not a failure, the wait goes on.
    ASSERT_TRUE(run.WaitFor("No receiver yet on " + sim_->devicePath(), 60000)) << run.Output();
    sim_->SwitchNextBoxOn();
    ASSERT_TRUE(run.WaitFor("So far 2 upgraded, 0 failed.", 60000)) << run.Output();
    run.Interrupt();
    EXPECT_EQ(run.Wait(5000), 0) << run.Output();
    EXPECT_EQ(LastLine(run.Output()), "2 upgraded, 0 failed") << run.Output();
    EXPECT_EQ(Burns(), 2);
}

// The image is deleted between two receivers: the next job reaches no receiver, so nothing is
// counted failed, and the run ends saying to start it again with the image meant.
TEST_P(StbflashSlowTest, RepeatEndsWithoutAFailedReceiverWhenItsImageGoes) {
    StartSim();
    const std::string image = Image(NewerImageLayout());
    BackgroundStbflash run({"upgrade", "--repeat", "--port", sim_->devicePath(), image},
                           dir_.File("out.txt"));
    ASSERT_TRUE(run.WaitFor("So far 1 upgraded, 0 failed.", 30000)) << run.Output();
    // remove returns true only if there was a file to delete. It is done in the pause after the
    // first receiver, so the change is noticed when the next job is about to begin.
    ASSERT_TRUE(std::filesystem::remove(image));
    // The limit leaves room for the 15 s pause. The code is 1 although no receiver failed, since
    // the run stopped for a reason the user has to put right.
    EXPECT_EQ(run.Wait(40000), 1) << run.Output();
    EXPECT_NE(run.Output().find("the image file changed since it was checked — 1 upgraded, 0 "
                                "failed; restart the run with the image you mean"),
              std::string::npos)
        << run.Output();
    EXPECT_EQ(run.Output().find("This receiver:"), std::string::npos) << run.Output();
    EXPECT_EQ(Burns(), 1);
}

// The adapter is pulled between two receivers: the run says once that its port is gone, waits
// for it without a word, and goes on when it is back.
TEST_P(StbflashSlowTest, RepeatSaysOnceThatThePortIsGoneAndWaitsForIt) {
    sim::SimOptions options = FastOptions();
    options.nextBoxAfterMs = 0;  // the next box comes when the test switches it on
    StartSim(options);
    // The run is given the link and not the simulator's own path. Removing the link takes the port
    // away from stbflash while the simulator keeps running, and making it anew brings the port
    // back.
    const std::string stableName = dir_.File("usb-adapter-port0");  // as under /dev/serial/by-id
    std::filesystem::create_symlink(sim_->devicePath(), stableName);
    BackgroundStbflash run({"upgrade", "--repeat", "--port", stableName, Image(NewerImageLayout())},
                           dir_.File("out.txt"));
    ASSERT_TRUE(run.WaitFor("So far 1 upgraded, 0 failed.", 30000)) << run.Output();
    std::filesystem::remove(stableName);  // pulled
    const std::string gone =
        "The port " + stableName + " is gone; waiting for it to come back (Ctrl-C ends).";
    // The link may return only after the loss was noticed, or the run could go on without having
    // seen the port go.
    ASSERT_TRUE(run.WaitFor(gone, 30000)) << run.Output();
    // The receiver is switched on before the link is back, so one is ready as soon as the port can
    // be opened. Otherwise a handshake might go unanswered and print the "No receiver yet" line
    // that is excluded below.
    sim_->SwitchNextBoxOn();
    std::filesystem::create_symlink(sim_->devicePath(), stableName);  // plugged in again
    ASSERT_TRUE(run.WaitFor("So far 2 upgraded, 0 failed.", 60000)) << run.Output();
    run.Interrupt();
    EXPECT_EQ(run.Wait(5000), 0) << run.Output();

    const std::string output = run.Output();
    const std::string afterGone = output.substr(output.find(gone) + gone.size());
    // The first and the last place of the message are the same, so it was printed exactly once,
    // however long the wait took.
    EXPECT_EQ(output.find(gone), output.rfind(gone)) << output;
    EXPECT_EQ(afterGone.find("Can not open serial port!"), std::string::npos) << output;
    EXPECT_EQ(output.find("No receiver yet"), std::string::npos) << output;
    EXPECT_EQ(Burns(), 2);
}

TEST_P(StbflashSlowTest, NoReceiverEndsAfterTheHandshakesTriesWithWhatToTry) {
    PtyPair silent;
    // Nothing answers on this port and nothing interrupts the run, so it lasts for the whole
    // handshake and has to end by itself with exit code 1.
    const ProcessRun run = Stbflash("dump --port " + silent.slavePath() + " " + dir_.File("f.bin"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("waiting for the receiver on " + silent.slavePath()), std::string::npos)
        << run.out;
    EXPECT_EQ(LastLine(run.err).rfind("stbflash: no answer on " + silent.slavePath() +
                                          " within the handshake's 200 tries",
                                      0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find("power the receiver on while stbflash is waiting"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(PacketGeneration, StbflashSlowTest,
                         ::testing::Values(sim::Generation::Packet), GenerationName);

// Covers the tests written for StbflashJobTest itself. Each class derived from it needs an
// instantiation of its own, and those for the terminal, the slow runs and the verbose lines use
// the packet generation alone.
INSTANTIATE_TEST_SUITE_P(BothGenerations, StbflashJobTest, ::testing::ValuesIn(BOTH_GENERATIONS),
                         GenerationName);

// The packet generation's command layer is the one that writes diagnostic lines.
class StbflashVerboseTest : public StbflashJobTest {};

TEST_P(StbflashVerboseTest, VerboseAddsTheDiagnosticLines) {
    // A line that garbles a few packets makes the command layer retry and say so.
    sim::SimOptions options = FastOptions();
    options.faults.corruptReply = 0.003;
    options.faults.seed = 3;
    StartSim(options);
    const std::string output = dir_.File("flash.bin");
    const ProcessRun run = Stbflash("dump --verbose " + Port() + output);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // Looked for on stderr: the diagnostic lines stay out of the stage lines on stdout.
    EXPECT_NE(run.err.find("->"), std::string::npos) << run.err;
}

// Runs stbflash with its standard output and error on a terminal (a pseudo-terminal's slave)
// and returns what a person would see there, line by line: carriage returns go back to the
// line's start and "erase to the end of the line" erases.
std::vector<std::string> RunOnATerminal(const std::vector<std::string>& arguments) {
    PtyPair terminal;
    const pid_t child = fork();
    if (child == 0) {
        const int slave = open(terminal.slavePath().c_str(), O_RDWR);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        // Standard input is at its end from the start, so no question could wait for a key.
        const int none = open("/dev/null", O_RDONLY);
        dup2(none, STDIN_FILENO);
        // execv wants pointers to char that are not const, hence the casts. The pointers lead into
        // arguments, which lives until the call, and the list must end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(STBFLASH_PATH)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(STBFLASH_PATH, argv.data());
        // Reached only if execv failed. _exit leaves without running the test program's exit
        // handlers or flushing the buffers copied by fork, and 127 shows up in the status check
        // below.
        _exit(127);
    }
    std::string seen;
    int status = 0;
    for (bool ended = false; !ended;) {
        // The child is asked about before its output is read, so the pass that finds it ended
        // still collects what it wrote last. Reading has to go on while it runs, as a terminal's
        // buffer is small and a full one would block its writes. The inner loop needs a master
        // that returns at once when there is nothing to read.
        ended = waitpid(child, &status, WNOHANG) == child;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(terminal.master(), buffer, sizeof buffer)) > 0) {
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
    std::vector<std::string> screen{""};
    std::size_t column = 0;
    for (std::size_t k = 0; k < seen.size(); ++k) {
        // Taken anew for every character, because adding a line to screen may move the lines and
        // leave an older reference dangling.
        std::string& line = screen.back();
        if (seen.compare(k, 3, "\033[K") == 0) {
            line.erase(std::min(column, line.size()));
            // Together with the loop's own step this passes the three characters of the sequence.
            k += 2;
        } else if (seen[k] == '\r') {
            // A return moves the cursor and leaves the text: "50%" followed by a return and "6"
            // reads "60%", as on a real terminal. Only the erase sequence shortens a line.
            column = 0;
        } else if (seen[k] == '\n') {
            screen.emplace_back();
            column = 0;
        } else {
            if (column < line.size()) {
                line[column] = seen[k];
            } else {
                line.push_back(seen[k]);
            }
            ++column;
        }
    }
    return screen;
}

TEST_P(StbflashVerboseTest, OnATerminalTheDiagnosticLinesNeverRunIntoTheBar) {
    sim::SimOptions options = FastOptions();
    options.faults.corruptReply = 0.003;
    options.faults.seed = 3;
    StartSim(options);
    const std::vector<std::string> screen =
        RunOnATerminal({"dump", "--verbose", "--port", sim_->devicePath(), dir_.File("flash.bin")});
    int diagnostics = 0;
    int bars = 0;
    for (const std::string& line : screen) {
        const bool bar = line.find("  [") != std::string::npos;
        const bool diagnostic = line.find("->") != std::string::npos;
        // A diagnostic printed without erasing the bar first would leave both on one line of the
        // rebuilt screen.
        EXPECT_FALSE(bar && diagnostic) << line;
        if (diagnostic) {
            ++diagnostics;
            EXPECT_EQ(line.rfind("->", 0), 0u) << "a diagnostic line of its own: " << line;
        }
        bars += bar ? 1 : 0;
    }
    // Guards the check above: with no diagnostic line at all, none could run into the bar.
    EXPECT_GT(diagnostics, 0);
    EXPECT_EQ(bars, 1) << "the bar is drawn again below each line, in one place";
}

INSTANTIATE_TEST_SUITE_P(PacketGeneration, StbflashVerboseTest,
                         ::testing::Values(sim::Generation::Packet), GenerationName);

// These tests need no receiver: each run is to end because of its port or its output path, so
// there is a folder and no simulator, and no choice of generation.
class StbflashPortTest : public ::testing::Test {
  protected:
    TempDir dir_;
};

TEST_F(StbflashPortTest, APortThatCannotBeOpenedSaysWhy) {
    const std::string out = dir_.File("out.txt");
    const std::string err = dir_.File("err.txt");
    const std::string command = std::string(STBFLASH_PATH) + " dump --port " +
                                dir_.File("no-such-tty") + " " + dir_.File("flash.bin") + " >" +
                                out + " 2>" + err + " </dev/null";
    // std::system returns a wait status, not the exit code, so WEXITSTATUS has to take the code
    // out of it.
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string errors = ReadText(err);
    EXPECT_NE(errors.find("Error: Can not open serial port!"), std::string::npos) << errors;
    EXPECT_NE(errors.find("no-such-tty: No such file or directory"), std::string::npos) << errors;
    // A dump that failed at the port must leave no file behind, or the next try would be refused
    // for an existing output.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("flash.bin")));
}

TEST_F(StbflashPortTest, ADumpIntoAMissingFolderIsRefusedAtOnce) {
    const std::string err = dir_.File("err.txt");
    const std::string command = std::string(STBFLASH_PATH) + " dump --port /dev/null " +
                                dir_.File("none/flash.bin") + " >/dev/null 2>" + err +
                                " </dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Failing at the port would give exit code 1 too, so the message is what proves that the
    // output folder was the reason.
    EXPECT_NE(ReadText(err).find("Warning: Can not open file!"), std::string::npos);
}

TEST_F(StbflashPortTest, AnEmptyOrBlankPortIsAUsageErrorThatOpensNothing) {
    const std::string image = dir_.File("image.abs");
    WriteLayout(FactoryImageLayout(), image);
    // The quotes are for the shell, which would otherwise drop a blank argument. Three ports and
    // two commands make six runs, one with an empty port, one with a space and one with a tab.
    for (const char* port : {"''", "' '", "'\t'"}) {
        for (const std::string& rest : {"dump " + dir_.File("flash.bin"), "upgrade " + image}) {
            const std::string err = dir_.File("err.txt");
            const std::string command = std::string(STBFLASH_PATH) + " " + rest + " --port " +
                                        port + " >/dev/null 2>" + err + " </dev/null";
            EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2) << command;
            const std::string errors = ReadText(err);
            EXPECT_NE(errors.find("the port must not be empty"), std::string::npos) << errors;
            EXPECT_EQ(errors.find("serial port"), std::string::npos) << errors;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.File("flash.bin")));
}

TEST_F(StbflashPortTest, ANumberIsAPortNumberOnlyWhenNoFileOfThatNameExists) {
    const std::string out = dir_.File("out.txt");
    // An empty simulator folder of its own: port 9 of the list stands for nothing.
    std::filesystem::create_directories(dir_.File("runtime"));
    std::filesystem::permissions(dir_.File("runtime"), std::filesystem::perms::owner_all);
    // Runs inside the test's folder, so that "9" as a relative path means a file there. Both
    // streams go into one file because the port line and the error are looked for together.
    const auto dumpWithPortNine = [&] {
        const std::string command =
            "cd " + dir_.File("") + " && XDG_RUNTIME_DIR=" + dir_.File("runtime") + " " +
            STBFLASH_PATH + " dump --port 9 flash.bin >" + out + " 2>&1 </dev/null";
        return WEXITSTATUS(std::system(command.c_str()));
    };
    EXPECT_EQ(dumpWithPortNine(), 1);
    EXPECT_NE(ReadText(out).find("Port: port 9 of `stbflash ports`"), std::string::npos)
        << ReadText(out);
    // Nothing to open: said in a sentence, before any job.
    EXPECT_NE(ReadText(out).find("stbflash: there is no port 9 in `stbflash ports` (it lists "),
              std::string::npos)
        << ReadText(out);
    EXPECT_NE(ReadText(out).find(") — give a number that `stbflash ports` lists, or the device's "
                                 "path\n"),
              std::string::npos)
        << ReadText(out);
    EXPECT_EQ(ReadText(out).find("cannot open"), std::string::npos) << ReadText(out);
    EXPECT_EQ(ReadText(out).find("Can not open serial port!"), std::string::npos) << ReadText(out);
    // The same command now finds a file named 9 in its folder, and the file wins over the port
    // number. It is a plain file, so opening it as a port fails with a reason of its own.
    std::ofstream(dir_.File("9")) << "not a serial device";
    EXPECT_EQ(dumpWithPortNine(), 1);
    EXPECT_NE(ReadText(out).find("Port: 9\n"), std::string::npos) << ReadText(out);
    EXPECT_NE(ReadText(out).find("stbflash: cannot open 9 (9: not a serial device)"),
              std::string::npos)
        << ReadText(out);
}

TEST_F(StbflashPortTest, AMissingPortIsAUsageError) {
    const std::string command =
        std::string(STBFLASH_PATH) + " dump " + dir_.File("flash.bin") + " >/dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2);
}

}  // namespace
}  // namespace stb::test
