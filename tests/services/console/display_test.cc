// The display's pure pieces: the terminal's cursor report, the text mode
// chosen for a terminal size, and what the printer receives.

#include "services/console/display.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/console/printer_echo.h"

namespace {

using services::display::CursorReport;
using services::display::parse_cursor_report;

// An empty report means the parser must find nothing in bytes; otherwise row and column must both
// match.
struct ReportCase {
  const char* name;
  std::string bytes;
  std::optional<CursorReport> report;
};

class CursorReportParse : public ::testing::TestWithParam<ReportCase> {};

TEST_P(CursorReportParse, FindsTheReport) {
  const ReportCase& c = GetParam();
  std::optional<CursorReport> got = parse_cursor_report(c.bytes);
  // Stops the test when only one side holds a report, so c.report is never dereferenced empty
  // below.
  ASSERT_EQ(got.has_value(), c.report.has_value());
  if (got) {
    EXPECT_EQ(got->row, c.report->row);
    EXPECT_EQ(got->column, c.report->column);
  }
}

// Typed keys and the sequence ESC [ A ahead of a report are skipped, giving 3 and 1; a missing
// final R, a missing column or row 0 yields no report.
INSTANTIATE_TEST_SUITE_P(
    Replies, CursorReportParse,
    ::testing::Values(ReportCase{"Plain", "\x1b[12;40R", CursorReport{12, 40}},
                      ReportCase{"AfterTypedKeys", "ab\x1b[A\x1b[3;1R", CursorReport{3, 1}},
                      ReportCase{"Incomplete", "\x1b[12;4", std::nullopt},
                      ReportCase{"NoColumn", "\x1b[12R", std::nullopt},
                      ReportCase{"ZeroRow", "\x1b[0;5R", std::nullopt},
                      ReportCase{"OtherSequence", "\x1b[1;5A", std::nullopt}),
    [](const ::testing::TestParamInfo<ReportCase>& p) { return std::string(p.param.name); });

TEST(DisplayMode, WidthAndRowsForTerminalSize) {
  using services::display::rows_for;
  using services::display::width_for;
  EXPECT_EQ(width_for(40), 40);
  EXPECT_EQ(width_for(80), 80);
  // Only 40 and 80 of these widths are kept: 60 gives 80, so the display can be wider than its
  // terminal.
  EXPECT_EQ(width_for(60), 80);
  EXPECT_EQ(width_for(132), 80);
  EXPECT_EQ(rows_for(25), 25);
  EXPECT_EQ(rows_for(43), 43);
  EXPECT_EQ(rows_for(50), 50);
  EXPECT_EQ(rows_for(30), 25);
  // Likewise the display can be taller: 20 rows still give 25.
  EXPECT_EQ(rows_for(20), 25);
}

TEST(PrinterEcho, LineFeedFollowsEveryCarriageReturn) {
  using services::printer_echo::printer_bytes;
  EXPECT_EQ(printer_bytes("A\rB\r"), "A\r\nB\r\n");
  // A line feed alone passes through and gains no carriage return.
  EXPECT_EQ(printer_bytes("x\ny"), "x\ny");
  // The explicit length 2 keeps the NUL, which would otherwise end the literal.
  EXPECT_EQ(printer_bytes(std::string("\0\x1b", 2)), std::string("\0\x1b", 2));
}

}  // namespace
