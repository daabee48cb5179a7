// stbflash info and pack run as processes on real files: their output, messages and exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "common/big_endian.h"
#include "image/image_builder.h"
#include "tests/image/image_test_support.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_run.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::ProgramRun;
using test::RunProgram;
using test::TempDir;

using ProcessRun = ProgramRun;

// The stream is a temporary, closed at the end of the statement, so a program started next reads
// the whole text. Binary mode keeps line ends as given.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class StbflashTest : public ::testing::Test {
  protected:
    // Arguments are joined with spaces; the test's paths hold none.
    ProcessRun Stbflash(const std::string& arguments) {
        return RunProgram(STBFLASH_PATH, arguments, dir.File("stdout.txt"), dir.File("stderr.txt"));
    }

    // Each call writes the same path again. Tests that alter an image write it under another name.
    std::string FactoryImage() {
        const std::string path = dir.File("factory.abs");
        test::WriteLayout(FactoryImageLayout(), path);
        return path;
    }

    TempDir dir;
};

// The texts are looked for one by one, so the listing may gain rows without breaking this. "not
// checked" comes from the last chunk, which carries no CRC.
TEST_F(StbflashTest, InfoListsTheChunksSnTextAndUpgradeTypes) {
    const ProcessRun run = Stbflash("info " + FactoryImage());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("SN:          HW7726SN004213"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Flash size:  2 MiB"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("0x02FD0200  kernel"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("not checked"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("allcode + bootloader   table entry 5"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST_F(StbflashTest, InfoAsJsonCarriesEveryRow) {
    const ProcessRun run = Stbflash("info --json " + FactoryImage());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json result = nlohmann::json::parse(run.out, nullptr, false);
    // Parsing does not throw here; text that is not JSON gives a discarded value, which must be
    // ruled out before it is indexed.
    ASSERT_FALSE(result.is_discarded()) << run.out;
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["command"], "info");
    EXPECT_EQ(result["ok"], true);
    const nlohmann::json& report = result["image"];
    EXPECT_EQ(report["length"], IMAGE_SIZE_2M);
    EXPECT_EQ(report["snText"], FACTORY_SN_VERSION);
    // On a const value, [] does not check that an element exists, so the count is asserted before
    // the chunks are indexed.
    ASSERT_EQ(report["chunks"].size(), 5u);
    EXPECT_EQ(report["chunks"][2]["id"], "0x02FD0200");
    // Chunk 2 starts at 0x20000. The images with a wrong id or a flipped byte below change this
    // same chunk, and their expected messages name this offset.
    EXPECT_EQ(report["chunks"][2]["fileOffset"], 0x20000);
    EXPECT_EQ(report["chunks"][2]["crc"], "ok");
    EXPECT_EQ(report["chunks"][4]["crc"], "not checked");
    EXPECT_EQ(report["chunks"][0]["version"], FACTORY_BOOT_VERSION);
    EXPECT_EQ(report["upgradeTypes"].back()["text"], "allcode + bootloader");
    EXPECT_EQ(report["upgradeTypes"].back()["tableIndex"], 5);
}

// One bad image and what info says of it. The message must be the first line on stderr, the reason
// may stand anywhere in it, and the hint must be a line of its own.
struct Rejection {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;  // nothing is written when null
    const char* message;
    const char* reason;
    const char* hint;
};

constexpr const char* IMAGE_PATH_HINT = "check the image's path and that it may be read";
constexpr const char* DAMAGED_HINT =
    "the image file is damaged or incomplete: copy it again from its source";

// Joins the fixture's folder and helpers to a row of the table below.
class InfoRejects : public StbflashTest, public ::testing::WithParamInterface<Rejection> {};

TEST_P(InfoRejects, WithTheWizardsMessageAndExitCodeOne) {
    const std::string path = dir.File("image.abs");
    // An empty function tests as false: the file is then never made, which is the missing-file
    // case.
    if (GetParam().bytes) {
        test::WriteBytes(GetParam().bytes(), path);
    }
    const ProcessRun run = Stbflash("info " + path);
    EXPECT_EQ(run.exitCode, 1);
    // rfind with start 0 can match only at the very beginning, so this is a "starts with" test.
    // The line break in the expected text makes the message the whole first line.
    EXPECT_EQ(run.err.rfind(std::string(GetParam().message) + "\n", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
    // The last line says what to try.
    EXPECT_NE(run.err.find("\nstbflash: " + std::string(GetParam().hint) + "\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
}

std::vector<std::uint8_t> BadComplementImage() {
    ImageLayout layout = FactoryImageLayout();
    // In the factory's id 0x02FD0200 the second byte is the complement of the first: 0x02 + 0xFD =
    // 0xFF. In 0x02FE0200 the sum is 0x100, so the rule is broken. BuildImage is expected to
    // accept the layout all the same, which lets this helper produce a file that info must refuse.
    layout.chunks[2].id = 0x02FE0200;
    BuiltImage image;
    std::string error;
    EXPECT_TRUE(BuildImage(layout, image, error)) << error;
    return image.bytes;
}

std::vector<std::uint8_t> BadCrcImage() {
    BuiltImage image;
    std::string error;
    EXPECT_TRUE(BuildImage(FactoryImageLayout(), image, error)) << error;
    // Chunk 2 starts at 0x20000 and its header takes 112 bytes, so byte 200 is byte 88 of its
    // data. The header stays whole, and only the CRC can tell that the byte was inverted.
    image.bytes[0x20000 + 200] ^= 0xFF;
    return image.bytes;
}

// The factory image's last chunk carries no CRC; here its length runs far past the file.
std::vector<std::uint8_t> NcrcOverrunImage() {
    BuiltImage image;
    std::string error;
    EXPECT_TRUE(BuildImage(FactoryImageLayout(), image, error)) << error;
    // The length is chosen to overflow: 0x001A0000 + 0xFFFFFF00 is 0x10019FF00, which in 32 bits
    // wraps to 0x0019FF00 and would seem to lie inside a 2 MiB file. A check that adds offset and
    // length in 32 bits would let the chunk through. With no CRC on this chunk, nothing else would
    // catch it.
    StoreBe32(image.bytes.data() + 0x1A0000 + HEADER_LENGTH_OFFSET, 0xFFFFFF00);
    return image.bytes;
}

// Each row fails at a different check: opening the file, its length, a chunk's id, its CRC, and
// its bounds. The CRC row expects only "CRC 0x", as the values depend on the image's content. The
// last three share one message, so it is their reasons that tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Files, InfoRejects,
    ::testing::Values(
        Rejection{"missing_file", nullptr, "Can not open file!",
                  "image.abs: No such file or directory", IMAGE_PATH_HINT},
        Rejection{"wrong_length", [] { return std::vector<std::uint8_t>(1000, 0xFF); },
                  "File is not 2M/4M file, please check it!", "holds 1000 bytes", DAMAGED_HINT},
        Rejection{"complement_rule", BadComplementImage, "File format illegal, please check it!",
                  "chunk 2 at offset 0x00020000", DAMAGED_HINT},
        Rejection{"crc_mismatch", BadCrcImage, "File format illegal, please check it!", "CRC 0x",
                  DAMAGED_HINT},
        Rejection{"ncrc_chunk_past_the_end", NcrcOverrunImage,
                  "File format illegal, please check it!",
                  "chunk 4 at offset 0x001A0000: length 0xFFFFFF00 runs past the end of the file",
                  DAMAGED_HINT}),
    test::CaseName());

// The port does not exist either, so the message shows which is looked at first: the image is
// refused before the port is tried. That must hold for a type that would use only part of the
// image as well.
TEST_F(StbflashTest, EveryUpgradeTypeRefusesAnImageWhoseChunkRunsPastTheFileBeforeThePort) {
    const std::string image = dir.File("overrun.abs");
    test::WriteBytes(NcrcOverrunImage(), image);
    for (const char* type : {"allcode", "allcode + bootloader", "userdata"}) {
        // The type is put in single quotes because "allcode + bootloader" holds spaces and would
        // otherwise arrive as three arguments.
        const ProcessRun run =
            Stbflash("upgrade --port " + dir.File("no-tty") + " --type '" + type + "' " + image);
        EXPECT_EQ(run.exitCode, 1) << type;
        const std::string reason =
            "chunk 4 at offset 0x001A0000: length 0xFFFFFF00 runs past the end of the file";
        // The whole of stderr is compared, so a further line about the port would fail the test.
        // The reason appears twice: on its own line, and inside the closing "not upgraded" line.
        EXPECT_EQ(run.err, "Error: File format illegal, please check it!\nreason: " + reason +
                               "\nstbflash: not upgraded: File format illegal, please check it! (" +
                               reason +
                               ") — the image file is damaged or incomplete: copy it again from "
                               "its source\n")
            << type;
    }
}

// With --json the refusal moves from stderr to the result object: the same message, reason and
// hint, each in a field of its own.
TEST_F(StbflashTest, InfoAsJsonOfARejectedImageGivesTheMessageAndItsReason) {
    const std::string path = dir.File("image.abs");
    test::WriteBytes(BadCrcImage(), path);
    const ProcessRun run = Stbflash("info --json " + path);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "");
    // A script reads the output line by line, so the object must not be spread over several.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "one line: the result";
    const nlohmann::json result = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(result.is_discarded()) << run.out;
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["exitCode"], 1);
    EXPECT_EQ(result["summary"], "File format illegal, please check it!");
    EXPECT_NE(result["reason"].get<std::string>().find("chunk 2 at offset 0x00020000"),
              std::string::npos)
        << result.dump();
    EXPECT_EQ(result["hint"], DAMAGED_HINT);
}

// Which ports exist depends on the machine that runs the test, so only the shape of the answer is
// checked; an empty list passes too.
TEST_F(StbflashTest, PortsAsJsonIsOneResultWithTheList) {
    const ProcessRun run = Stbflash("ports --json");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json result = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(result.is_discarded()) << run.out;
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["command"], "ports");
    EXPECT_TRUE(result["ports"].is_array());
}

TEST_F(StbflashTest, InfoOnAFolderCannotOpenIt) {
    // File("") gives the test's folder itself: it exists, so the refusal is for what it is and not
    // for a wrong path.
    const ProcessRun run = Stbflash("info " + dir.File(""));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Can not open file!\nreason: not a regular file: " + dir.File("") +
                           "\nstbflash: check the image's path and that it may be read\n");
}

// None of the named files exist, yet the code is 2 and not 1: the command line is judged before a
// file is opened. "pack only.json" lacks the output, and "info a.abs b.abs" has one image too
// many.
TEST_F(StbflashTest, UsageErrorsExitWithTwo) {
    for (const char* arguments :
         {"", "info", "frobnicate", "info --bogus x.abs", "pack only.json", "info a.abs b.abs"}) {
        EXPECT_EQ(Stbflash(arguments).exitCode, 2) << "stbflash " << arguments;
    }
}

// One command line and the words it must bring up.
struct UsageWords {
    const char* name;
    const char* arguments;
    int exitCode;
    const char* said;  // on stderr for a usage error, on stdout for help
};

class SubcommandWords : public StbflashTest, public ::testing::WithParamInterface<UsageWords> {};

// The full list in its order, up to the line's end: a new subcommand has to be added here as well.
constexpr const char* EVERY_SUBCOMMAND =
    "The subcommands: info, catalogue, pack, upgrade, dump, verify, ports, history, station.\n";

TEST_P(SubcommandWords, SayWhatWasWrongAndNameTheSubcommands) {
    const ProcessRun run = Stbflash(GetParam().arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.out << run.err;
    // Help that was asked for goes to stdout with code 0; a mistake goes to stderr with code 2. So
    // the exit code tells which stream holds the words.
    const std::string& shown = GetParam().exitCode == 0 ? run.out : run.err;
    EXPECT_NE(shown.find(GetParam().said), std::string::npos) << shown;
    // With a capital A this is the parser's own sentence, which must not come through. The
    // program's own wording starts with a small letter.
    EXPECT_EQ(shown.find("A subcommand is required"), std::string::npos) << shown;
}

// A near name is suggested for one letter missed, swapped or changed, for capitals, and for the
// start of a single name: "sta" begins only "station", while "p" begins both "pack" and "ports"
// and gets no suggestion. Where none is due, the expected text runs from the bad name straight
// into the line break, so a suggestion would fail the row. Mistyped options are handled alike,
// also when a value is attached: "--forse=1" is reported without its "=1".
INSTANTIATE_TEST_SUITE_P(
    Mistakes, SubcommandWords,
    ::testing::Values(
        UsageWords{"none", "", 2, "stbflash: a subcommand is required.\nThe subcommands: "},
        UsageWords{"unknown_names_no_nearest", "frobnicate", 2,
                   "stbflash: \"frobnicate\" is not a subcommand\nThe subcommands: "},
        UsageWords{"a_letter_missed", "upgrde", 2,
                   "\"upgrde\" is not a subcommand; did you mean "
                   "\"upgrade\"?\nThe subcommands: "},
        UsageWords{"two_letters_swapped", "hsitory --limit 3", 2, "did you mean \"history\"?"},
        UsageWords{"a_letter_changed", "dumb --port x out.bin", 2, "did you mean \"dump\"?"},
        UsageWords{"capitals", "INFO x.abs", 2, "did you mean \"info\"?"},
        UsageWords{"the_start_of_one", "sta", 2, "did you mean \"station\"?"},
        UsageWords{"the_start_of_two_names_none", "p", 2, "\"p\" is not a subcommand\n"},
        UsageWords{"every_subcommand_is_named", "frobnicate", 2, EVERY_SUBCOMMAND},
        UsageWords{"short_v_names_both_long_options", "-v", 2,
                   "stbflash: -v is not an option: --version prints the version, and --verbose "
                   "(after upgrade, verify or dump) prints the protocol's diagnostic lines.\n"},
        UsageWords{"short_v_after_a_subcommand", "dump -v --port x out.bin", 2,
                   "stbflash: -v is not an option: --version"},
        UsageWords{"another_option_before_a_subcommand", "--bogus", 2,
                   "stbflash: --bogus is not an option; before a subcommand only --help and "
                   "--version are.\n"},
        UsageWords{"a_mistyped_option", "upgrade --port x --verfy new.abs", 2,
                   "stbflash upgrade: --verfy is not an option of upgrade; did you mean "
                   "--verify?\nRun `stbflash help upgrade` for its options.\n"},
        UsageWords{"a_mistyped_option_with_its_value", "dump --port=x --forse=1 out.bin", 2,
                   "stbflash dump: --forse is not an option of dump; did you mean --force?\n"},
        UsageWords{"an_option_far_from_any", "info --frobnicate x.abs", 2,
                   "stbflash info: --frobnicate is not an option of info\n"},
        UsageWords{"an_option_without_its_value", "dump out.bin --port", 2,
                   "stbflash dump: --port needs a value\n"},
        UsageWords{"a_required_option_left_out", "dump out.bin", 2,
                   "stbflash dump: --port is required\nRun `stbflash help dump` for its "
                   "options.\n"},
        UsageWords{"help_prints_the_help", "help", 0, "Subcommands:\n"},
        UsageWords{"help_of_a_subcommand", "help dump", 0, "Usage: stbflash dump [OPTIONS]"},
        UsageWords{"help_of_a_mistyped_subcommand", "help dupm", 2,
                   "\"dupm\" is not a subcommand; did you mean \"dump\"?"}),
    test::CaseName());

// The parser would say "--port is required": the option was there, only mistyped.
TEST_F(StbflashTest, AMistypedRequiredOptionIsNamedAsMistypedNotAsMissing) {
    const ProcessRun run = Stbflash("dump --prot /dev/ttyUSB0 out.bin");
    EXPECT_EQ(run.exitCode, 2);
    // The text is compared whole, so an added complaint that --port is missing would fail here.
    EXPECT_EQ(run.err,
              "stbflash dump: --prot is not an option of dump; did you mean --port?\n"
              "Run `stbflash help dump` for its options.\n");
}

TEST_F(StbflashTest, HelpExitsWithZero) {
    const ProcessRun run = Stbflash("--help");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("pack"), std::string::npos);
}

// Shows the ways a chunk gets its data: from a file, or from a fill byte, written as a number or
// as text, with a size. "next" puts the following chunk at 0x10000, and "NCRC" leaves the last one
// without a CRC. The bare name boot.bin is found beside the layout, so a test must write that file
// into the same folder before it packs.
constexpr const char* GOOD_LAYOUT = R"({"size": "2M", "chunks": [
    {"id": "0xE3000010", "name": "bootloader", "version": "Q5817B010203", "file": "boot.bin",
     "next": "0x10000"},
    {"id": "0x01FE0100", "name": "serial", "version": "HW7726SN0001", "fill": 0, "size": 64},
    {"id": "0x04FB0100", "name": "userdata", "fill": "0xAA", "size": 100, "crc": "NCRC"}]})";

// Packs and then reads the result back with info, so the two commands have to agree on the format.
TEST_F(StbflashTest, PackBuildsAnImageThatInfoAccepts) {
    test::WriteBytes(PatternData(3000, 11), dir.File("boot.bin"));
    WriteText(dir.File("layout.json"), GOOD_LAYOUT);
    const ProcessRun pack = Stbflash("pack " + dir.File("layout.json") + " " + dir.File("out.abs"));
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    EXPECT_NE(pack.out.find("3 chunks"), std::string::npos) << pack.out;
    const ProcessRun info = Stbflash("info --json " + dir.File("out.abs"));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const nlohmann::json report = nlohmann::json::parse(info.out, nullptr, false)["image"];
    EXPECT_EQ(report["snText"], "HW7726SN0001");
    EXPECT_EQ(report["chunks"][1]["fileOffset"], 0x10000);
    // A chunk's length counts its 112-byte header along with the 3000 bytes of boot.bin: 3112 in
    // all.
    EXPECT_EQ(report["chunks"][0]["length"], 112 + 3000);
    EXPECT_EQ(report["chunks"][2]["crc"], "not checked");
}

// In 0x01FF0100 the second byte should be 0xFE, the complement of 0x01. The refusal must name that
// id, not the bootloader's.
TEST_F(StbflashTest, PackRefusesALayoutWhoseImageWouldBeIllegalAndWritesNothing) {
    std::string layout = R"({"size": "2M", "chunks": [
        {"id": "0xE3000010", "fill": 0, "size": 16},
        {"id": "0x01FF0100", "fill": 0, "size": 16}]})";
    WriteText(dir.File("layout.json"), layout);
    const ProcessRun run = Stbflash("pack " + dir.File("layout.json") + " " + dir.File("out.abs"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("id 0x01FF0100"), std::string::npos) << run.err;
    // A file that does not exist cannot be opened, so good() is false: no output was left behind.
    EXPECT_FALSE(std::ifstream(dir.File("out.abs")).good());
}

// no.bin is never written. The message counts chunks from 0, as info does, and the missing file is
// what it reports.
TEST_F(StbflashTest, PackNamesTheMistakeInALayout) {
    WriteText(dir.File("layout.json"),
              R"({"size": "2M", "chunks": [{"id": 1, "file": "no.bin"}]})");
    const ProcessRun run = Stbflash("pack " + dir.File("layout.json") + " " + dir.File("out.abs"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("chunk 0: cannot open"), std::string::npos) << run.err;
}

TEST_F(StbflashTest, PackOfAMissingLayoutFails) {
    const ProcessRun run = Stbflash("pack " + dir.File("none.json") + " " + dir.File("out.abs"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot open"), std::string::npos) << run.err;
}

// The shell sets the limit before it starts the program. It counts in blocks of 512 or 1024 bytes,
// so 100 of them are at most 100 KiB against an image of 2 MiB. Going past the limit raises
// SIGXFSZ, which would end the program; the empty trap ignores it, the program inherits that, and
// its write returns an error it can report.
TEST_F(StbflashTest, PackThatCannotWriteKeepsTheEarlierImageAndSaysWhy) {
    test::WriteBytes(PatternData(3000, 11), dir.File("boot.bin"));
    WriteText(dir.File("layout.json"), GOOD_LAYOUT);
    const std::string output = dir.File("out.abs");
    WriteText(output, "the image of another day");
    // A file size limit far below the image makes the write fail, as a full disk would.
    const ProcessRun run = RunProgram("ulimit -f 100; trap '' XFSZ; " + std::string(STBFLASH_PATH),
                                      "pack " + dir.File("layout.json") + " " + output,
                                      dir.File("stdout.txt"), dir.File("stderr.txt"));
    EXPECT_EQ(run.exitCode, 1);
    // "File too large" is the system's text for EFBIG, the error of a write past the limit.
    EXPECT_EQ(run.err, "pack: cannot write " + output + ": File too large\n");
    // The old image must survive a failed write, so pack may not empty or overwrite it before the
    // new one is complete.
    EXPECT_EQ(test::ReadText(output), "the image of another day");
    // The unfinished file must be gone too: no name in the folder may contain ".part".
    for (const auto& entry : std::filesystem::directory_iterator(dir.File(""))) {
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
    }
}

TEST_F(StbflashTest, PackIntoAFolderThatDoesNotExistFails) {
    test::WriteBytes(PatternData(3000, 11), dir.File("boot.bin"));
    WriteText(dir.File("layout.json"), GOOD_LAYOUT);
    // The folder "no" is never made, and pack is not expected to make it.
    const ProcessRun run =
        Stbflash("pack " + dir.File("layout.json") + " " + dir.File("no/out.abs"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
}

// Opening a FIFO for reading waits for a writer; nothing may wait for one for ever.
TEST_F(StbflashTest, AFifoIsRefusedAtOnceWhereverAFileIsRead) {
    const std::string fifo = dir.File("fifo");
    // The owner may read and write the FIFO, so a refusal cannot come from its permissions.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test::WriteBytes(PatternData(3000, 11), dir.File("boot.bin"));
    WriteText(dir.File("layout.json"), GOOD_LAYOUT);
    std::string chunkFromFifo = GOOD_LAYOUT;
    // The 8 characters of "boot.bin" are replaced, which turns chunk 0's data file into the FIFO
    // and leaves the rest of the layout valid.
    chunkFromFifo.replace(chunkFromFifo.find("boot.bin"), 8, "fifo");
    WriteText(dir.File("fifo-chunk.json"), chunkFromFifo);
    const std::string refusal = "not a regular file: " + fifo;
    // The places where a path is opened for reading: the image of info, the image of upgrade, the
    // layout of pack, and a chunk's data file, whose message also names the layout and the chunk.
    const std::pair<std::string, std::string> cases[] = {
        {"info " + fifo, "Can not open file!\nreason: " + refusal +
                             "\nstbflash: check the image's path and that it may be read\n"},
        {"upgrade --port " + dir.File("no-tty") + " " + fifo,
         "Warning: Can not open file!\nreason: " + refusal + "\n"},
        {"pack " + fifo + " " + dir.File("out.abs"), "pack: " + refusal + "\n"},
        {"pack " + dir.File("fifo-chunk.json") + " " + dir.File("out.abs"),
         "pack: " + dir.File("fifo-chunk.json") + ": chunk 0: " + refusal + "\n"},
    };
    for (const auto& [arguments, err] : cases) {
        // timeout ends a program that waits, with exit code 124.
        const ProcessRun run = RunProgram("timeout 10 " + std::string(STBFLASH_PATH), arguments,
                                          dir.File("stdout.txt"), dir.File("stderr.txt"));
        EXPECT_EQ(run.exitCode, 1) << arguments;
        // upgrade ends with its own last line, which says the same again.
        EXPECT_EQ(run.err.substr(0, err.size()), err) << arguments;
    }
    // Checked after all the runs, so neither refused pack has left an output.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.abs")));
}

// One kind of output that pack must refuse.
struct PackOutput {
    const char* name;
    // Makes the output in the folder; returns its path as given to pack, or empty to skip.
    std::function<std::string(TempDir& dir)> make;
    std::string refusal;  // what pack's refusal says after "pack: refused, "
};

// Two rules are tested: the output must be a regular file if it exists, and it must not be a file
// the image is built from. The second has to compare files and not names, so the rows reach an
// input through "./" and through a symbolic link.
TEST_F(StbflashTest, PackRefusesAnOutputThatIsNoFileOrOneOfItsOwnInputs) {
    test::WriteBytes(PatternData(3000, 11), dir.File("boot.bin"));
    WriteText(dir.File("layout.json"), GOOD_LAYOUT);
    const PackOutput outputs[] = {
        {"a FIFO",
         [](TempDir& d) {
             // An ASSERT here would return without a value, which a function that returns a string
             // cannot do.
             EXPECT_EQ(mkfifo(d.File("fifo").c_str(), 0600), 0);
             return d.File("fifo");
         },
         dir.File("fifo") + ": not a regular file"},
        {"a device node",
         [](TempDir& d) {
             // The null device's numbers, in the test's own folder; making one takes root.
             return mknod(d.File("null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0
                        ? d.File("null")
                        : std::string();
         },
         dir.File("null") + ": not a regular file"},
        {"the layout itself", [](TempDir& d) { return d.File("layout.json"); },
         dir.File("layout.json") + " is " + dir.File("layout.json") +
             ", which the image is built from"},
        {"a chunk's data file by another name", [](TempDir& d) { return d.File("./boot.bin"); },
         dir.File("./boot.bin") + " is " + dir.File("boot.bin") +
             ", which the image is built from"},
        {"a link to the layout",
         [](TempDir& d) {
             std::filesystem::create_symlink(d.File("layout.json"), d.File("link.abs"));
             return d.File("link.abs");
         },
         dir.File("link.abs") + " is " + dir.File("layout.json") +
             ", which the image is built from"},
    };
    // The rows share one folder and one layout. A pack that damaged an input would therefore spoil
    // the rows after it as well.
    for (const PackOutput& c : outputs) {
        SCOPED_TRACE(c.name);
        const std::string output = c.make(dir);
        if (output.empty()) {
            continue;  // not root: no device node of our own
        }
        // symlink_status looks at the name itself and does not follow it, so a link that was
        // replaced by a plain file would show as a changed type.
        const std::filesystem::file_status before = std::filesystem::symlink_status(output);
        // Only the rows whose output is an input are read, and these are known by " is " in their
        // refusal. Reading the FIFO here would wait for a writer and hang the test.
        const std::string text =
            c.refusal.find(" is ") != std::string::npos ? test::ReadText(output) : std::string();
        const ProcessRun run = RunProgram("timeout 10 " + std::string(STBFLASH_PATH),
                                          "pack " + dir.File("layout.json") + " " + output,
                                          dir.File("stdout.txt"), dir.File("stderr.txt"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "pack: refused, " + c.refusal + "\n");
        EXPECT_EQ(std::filesystem::symlink_status(output).type(), before.type());
        // Empty for the FIFO and the device node, which have no content to compare.
        if (!text.empty()) {
            EXPECT_EQ(test::ReadText(output), text) << "the input is as it was";
        }
    }
}

// A chunk name that would set a terminal's title and a version that would clear its screen.
constexpr const char* TITLE_NAME = "\x1b]0;owned\x07";
// The literal is split because a hex escape takes every hex digit that follows: "\x9b1m" would
// read the 1 as part of the escape. Byte 0x9B is the single-byte form of ESC followed by "[", so
// it can start a terminal sequence without any ESC.
constexpr const char* CLEAR_VERSION =
    "\x1b[2J\x9b"
    "1m";
// The doubled backslash stands for one in the output: the ESC byte is shown as the four characters
// \x1B, in capitals, and the printable characters around it stay as they are.
constexpr const char* TITLE_SHOWN = "\\x1B]0;owned\\x07";
constexpr const char* CLEAR_SHOWN = "\\x1B[2J\\x9B1m";

// True for any byte outside printable ASCII except the line break, so tabs, carriage returns and
// the bytes of UTF-8 letters count too. The cast is needed where char is signed: 0x9B would there
// be -101 and never reach 0x7F.
bool HasControlBytes(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n') || byte >= 0x7F) {
            return true;
        }
    }
    return false;
}

TEST_F(StbflashTest, InfoShowsTheImagesControlBytesEscapedInTextAndJson) {
    ImageLayout layout = FactoryImageLayout();
    // These two fields reach the output by several ways: chunk 2's name is also offered as an
    // upgrade type, and chunk 1's version is also the SN text. Each of them has to be escaped.
    layout.chunks[2].name = TITLE_NAME;
    layout.chunks[1].version = CLEAR_VERSION;
    const std::string path = dir.File("escapes.abs");
    test::WriteLayout(layout, path);

    const ProcessRun text = Stbflash("info " + path);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_FALSE(HasControlBytes(text.out)) << text.out;
    EXPECT_NE(text.out.find(std::string("SN:          ") + CLEAR_SHOWN), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(std::string("0x02FD0200  ") + TITLE_SHOWN), std::string::npos)
        << text.out;

    const ProcessRun json = Stbflash("info --json " + path);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_FALSE(HasControlBytes(json.out)) << json.out;
    const nlohmann::json result = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(result.is_discarded()) << json.out;
    const nlohmann::json& report = result["image"];
    // The parsed string itself holds the escaped form. JSON's own escaping would not do: a reader
    // would get the control bytes back on parsing and could print them. A lone 0x9B is not valid
    // UTF-8 either, so it could not stand in JSON text as it is.
    EXPECT_EQ(report["snText"], CLEAR_SHOWN);
    EXPECT_EQ(report["chunks"][2]["name"], TITLE_SHOWN);
    EXPECT_EQ(report["chunks"][1]["version"], CLEAR_SHOWN);
    EXPECT_EQ(report["upgradeTypes"][2]["text"], TITLE_SHOWN);

    // An unknown type makes upgrade list those the image offers, which brings chunk 2's name into
    // an error message. Code 2 shows that the run ended at the type, before the missing port
    // mattered.
    const ProcessRun upgrade =
        Stbflash("upgrade --port " + dir.File("no-tty") + " --type nothing " + path);
    EXPECT_EQ(upgrade.exitCode, 2);
    EXPECT_FALSE(HasControlBytes(upgrade.err)) << upgrade.err;
    EXPECT_NE(upgrade.err.find(TITLE_SHOWN), std::string::npos) << upgrade.err;
}

}  // namespace
}  // namespace stb
