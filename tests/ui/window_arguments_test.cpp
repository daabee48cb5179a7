// The window programs' command line, run as a person types it: --help and --version answer
// without a display, Qt's own options pass, and any other word, or a trace file that cannot be
// written, is a usage error before a window opens.
#include <gtest/gtest.h>

#include <string>

#include "tests/image/image_test_support.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_run.h"

namespace stb::test {
namespace {

struct ArgumentsCase {
    const char* name;
    const char* arguments;
    int exitCode;
    const char* said;  // on stdout for exit code 0, else on stderr
};

constexpr ArgumentsCase CASES[] = {
    {"UnknownLongOption", "--bogus", 2, "unknown option '--bogus'"},
    {"UnknownShortOption", "-x", 2, "unknown option '-x'"},
    {"StrayWord", "stray", 2, "unexpected argument 'stray'"},
    {"TraceWithoutFile", "--trace", 2, "--trace needs a FILE"},
    {"TraceWithEmptyFile", "--trace=", 2, "--trace needs a FILE"},
    {"TraceIntoMissingFolder", "--trace /nonexistent-folder/trace.txt", 2,
     "cannot write the trace file /nonexistent-folder/trace.txt"},
    {"QtOptionThenUnknown", "-platform offscreen --bogus", 2, "unknown option '--bogus'"},
    {"QtOptionWithValueThenHelp", "-style=fusion -platform offscreen --help", 0,
     "  --trace FILE   Writes every byte on the serial line"},
    {"Version", "--version", 0, "stbflash-"},
};

class WindowArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(WindowArgumentsTest, BothWindowProgramsTakeTheirCommandLineAlike) {
    const ArgumentsCase& c = GetParam();
    TempDir folder;
    for (const char* program : {WIZARD_PATH, STATION_PATH}) {
        // No display: a program that went on to its window would fail differently.
        const ProgramRun run = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=",
                                          std::string(program) + " " + c.arguments,
                                          folder.File("out.txt"), folder.File("err.txt"));
        EXPECT_EQ(run.exitCode, c.exitCode) << program << " " << c.arguments << ": " << run.err;
        const std::string& said = c.exitCode == 0 ? run.out : run.err;
        EXPECT_NE(said.find(c.said), std::string::npos) << program << ": " << said;
        if (c.exitCode != 0) {
            EXPECT_NE(run.err.find("--help' for the options."), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowArgumentsTest, ::testing::ValuesIn(CASES), CaseName());

// A trace asked for is begun before any window: its file holds its first line.
TEST(WindowTraceTest, ATraceAskedForIsBegunBeforeTheWindowOpens) {
    TempDir folder;
    const std::string trace = folder.File("trace.txt");
    // Without a display the window cannot open; the trace is begun by then.
    RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb",
               std::string(STATION_PATH) + " --trace " + trace, folder.File("out.txt"),
               folder.File("err.txt"));
    EXPECT_EQ(ReadText(trace).rfind("# line trace begun ", 0), 0u) << ReadText(trace);
}

}  // namespace
}  // namespace stb::test
