// The command line's progress figures: bytes of the whole, rate, time left and retries, and the
// moments when they cannot be told yet.
#include <gtest/gtest.h>

#include "cli/progress_meter.h"
#include "tests/support/named_cases.h"

namespace stb::cli {
namespace {

using test::PrintTo;  // the cases print as their names

// The sample's four values are, in order, the percent done, the total in bytes (0 when unknown),
// the time since the start in milliseconds and the number of retries.
struct FiguresCase {
    const char* name;
    ProgressSample sample;
    const char* text;
};

class ProgressText : public ::testing::TestWithParam<FiguresCase> {};

TEST_P(ProgressText, SaysWhatCanBeToldAtThatMoment) {
    EXPECT_EQ(ProgressFiguresText(GetParam().sample), GetParam().text);
}

constexpr std::uint64_t TWO_MIB = 2 * 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Moments, ProgressText,
    ::testing::Values(
        FiguresCase{"at_the_start_no_rate_yet", {0, TWO_MIB, 0, 0}, "0 B of 2.0 MiB"},
        FiguresCase{"too_early_for_a_rate", {1, TWO_MIB, 100, 0}, "20.5 KiB of 2.0 MiB"},
        FiguresCase{"quarter_after_46_s",
                    {25, TWO_MIB, 46000, 0},
                    "512.0 KiB of 2.0 MiB, 11.1 KiB/s, 2:18 left"},
        FiguresCase{"retries_are_counted",
                    {25, TWO_MIB, 46000, 3},
                    "512.0 KiB of 2.0 MiB, 11.1 KiB/s, 2:18 left, 3 retries"},
        FiguresCase{
            "one_retry", {50, 2048, 1000, 1}, "1.0 KiB of 2.0 KiB, 1.0 KiB/s, 0:01 left, 1 retry"},
        FiguresCase{
            "done_says_no_time_left", {100, TWO_MIB, 180000, 0}, "2.0 MiB of 2.0 MiB, 11.4 KiB/s"},
        FiguresCase{
            "unknown_total_still_tells_the_time_left", {40, 0, 5000, 2}, "0:08 left, 2 retries"},
        FiguresCase{"a_percent_past_the_end_counts_as_the_end",
                    {130, 1000, 1000, 0},
                    "1000 B of 1000 B, 1000 B/s"},
        // A one-chunk upgrade whose kept chunks the receiver moves itself: they count in the
        // bytes done, but the rate and the time left follow what went on the line.
        FiguresCase{"moved_chunks_neither_speed_the_rate_nor_wait_to_be_sent",
                    {7, 856448, 6000, 0, 60000, 65536},
                    "58.5 KiB of 836.4 KiB, 9.8 KiB/s, 0:01 left"},
        FiguresCase{"nothing_on_the_line_yet_tells_no_pace",
                    {40, 1000, 5000, 0, 0, 500},
                    "400 B of 1000 B"},
        FiguresCase{"hours_left",
                    {1, 400 * 1024 * 1024, 60000, 0},
                    "4.0 MiB of 400.0 MiB, 68.3 KiB/s, 1:39:00 left"}),
    test::CaseName());

TEST(StoppedFigures, KeepOnlyHowFarTheStageGot) {
    EXPECT_EQ(StoppedFiguresText({25, TWO_MIB, 46000, 3}), "512.0 KiB of 2.0 MiB");
    EXPECT_EQ(StoppedFiguresText({40, 0, 5000, 2}), "") << "no whole, nothing that still holds";
}

struct BarCase {
    const char* name;
    ProgressSample sample;
    std::size_t columns;  // of the terminal; 0: not known
    const char* line;
};

class ProgressBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(ProgressBar, FillsInProportionAndFitsTheTerminalDroppingWholeFigures) {
    const std::string line = ProgressBarLine(GetParam().sample, GetParam().columns);
    EXPECT_EQ(line, GetParam().line);
    // 0 stands for an unknown width, which sets no limit to compare with.
    if (GetParam().columns > 0) {
        EXPECT_LT(line.size(), GetParam().columns) << "a line as wide as the terminal wraps";
    }
}

// A quarter of 2 MiB after 46 s with 3 retries: every figure can be told.
constexpr ProgressSample BUSY{25, TWO_MIB, 46000, 3};

// Outside the bar a line takes 9 characters, or 11 with figures, and it may fill one column less
// than the terminal. At 80 columns the figures take 54, which leaves 79 - 11 - 54 = 14 cells, of
// which 25% is 3.5, cut to 3. At 70 only 4 cells would be left, so the bytes go and the bar gets
// 26. Bars next to figures have at least 10 cells here and at most 30; without figures four are
// enough.
INSTANTIATE_TEST_SUITE_P(
    Widths, ProgressBar,
    ::testing::Values(
        BarCase{"width_unknown_gives_the_whole_line", BUSY, 0,
                "  [#######.......................]  25%  512.0 KiB of 2.0 MiB, 11.1 KiB/s, "
                "2:18 left, 3 retries"},
        BarCase{"a_wide_terminal_gives_the_whole_line", BUSY, 132,
                "  [#######.......................]  25%  512.0 KiB of 2.0 MiB, 11.1 KiB/s, "
                "2:18 left, 3 retries"},
        BarCase{"eighty_columns_narrow_the_bar_and_keep_every_figure", BUSY, 80,
                "  [###...........]  25%  512.0 KiB of 2.0 MiB, 11.1 KiB/s, 2:18 left, 3 retries"},
        BarCase{"the_bytes_done_go_first", BUSY, 70,
                "  [######....................]  25%  11.1 KiB/s, 2:18 left, 3 retries"},
        BarCase{"then_the_rate", BUSY, 50, "  [####..............]  25%  2:18 left, 3 retries"},
        BarCase{"then_the_retries", BUSY, 35, "  [###...........]  25%  2:18 left"},
        BarCase{"the_time_left_goes_last", BUSY, 25, "  [###............]  25%"},
        BarCase{"too_narrow_for_the_percent_is_cut", BUSY, 8, "  []  2"},
        BarCase{"a_bar_of_ten_with_its_figures",
                {50, 2048, 1000, 0},
                62,
                "  [#####.....]  50%  1.0 KiB of 2.0 KiB, 1.0 KiB/s, 0:01 left"},
        BarCase{"empty_without_figures", {0, 0, 0, 0}, 14, "  [....]   0%"},
        BarCase{"full_without_figures", {100, 0, 0, 0}, 14, "  [####] 100%"}),
    test::CaseName());

}  // namespace
}  // namespace stb::cli
