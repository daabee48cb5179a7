// The command line's progress figures: bytes of the whole, rate, time left and retries, and the
// moments when they cannot be told yet.
#include <gtest/gtest.h>

#include <ostream>

#include "cli/progress_meter.h"

namespace stb::cli {
namespace {

struct FiguresCase {
    const char* name;
    ProgressSample sample;
    const char* text;
};

void PrintTo(const FiguresCase& c, std::ostream* out) {
    *out << c.name;
}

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
        FiguresCase{"hours_left",
                    {1, 400 * 1024 * 1024, 60000, 0},
                    "4.0 MiB of 400.0 MiB, 68.3 KiB/s, 1:39:00 left"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressBar, FillsInProportionAndCarriesTheFigures) {
    EXPECT_EQ(ProgressBarLine({50, 2048, 1000, 0}, 10),
              "  [#####.....]  50%  1.0 KiB of 2.0 KiB, 1.0 KiB/s, 0:01 left");
    EXPECT_EQ(ProgressBarLine({0, 0, 0, 0}, 4), "  [....]   0%");
    EXPECT_EQ(ProgressBarLine({100, 0, 0, 0}, 4), "  [####] 100%");
}

}  // namespace
}  // namespace stb::cli
