// The item placement rule and the stream route's byte table, as bytes and
// as a plain terminal's glyphs.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "messages/cp437.h"
#include "services/console/console.h"
#include "services/console/stream_route.h"
#include "tests/support/scratch_dir.h"

namespace {

using services::console::needs_line_end_before;
using services::console::StreamRoute;

struct PlacementCase {
  std::size_t length;
  int column;
  int width;
  bool line_end_first;
};

class PlacementRule : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementRule, DecidesLineEndBeforeItem) {
  const PlacementCase& c = GetParam();
  EXPECT_EQ(needs_line_end_before(c.length, c.column, c.width), c.line_end_first)
      << "length " << c.length << " at column " << c.column << " width " << c.width;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementRule,
    ::testing::Values(
        PlacementCase{4, 78, 80, true},     // 3 cells left
        PlacementCase{4, 77, 80, false},    // fits, ends at 81
        PlacementCase{1, 81, 80, true},     // blank after a name ending at W
        PlacementCase{0, 81, 80, false},    // empty item at W + 1 fits
        PlacementCase{200, 1, 80, false},   // column 1: written unchanged
        PlacementCase{300, 1, 80, false},   // longer than 255 at column 1
        PlacementCase{300, 2, 80, true},    // longer than 255 elsewhere
        PlacementCase{0, 101, 80, true},    // stream column past W: even empty items
        PlacementCase{0, 0, 80, true},      // wrapped stream column: k = 255
        PlacementCase{40, 1, 40, false},    // exactly W at column 1
        PlacementCase{41, 2, 40, true},
        PlacementCase{1, 41, 40, true}));

// A stream route writing to a file, read back after flushing.
class StreamRouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd_ = ::open(dir_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd_, 0);
    route_ = std::make_unique<StreamRoute>(fd_);
  }
  void TearDown() override { ::close(fd_); }
  std::string written() {
    route_->flush();
    return dir_.read("out");
  }
  // print_text as the console does it: the placement rule, then the bytes.
  void print_text(const std::string& text) {
    if (needs_line_end_before(text.size(), route_->column(), 80)) route_->line_end();
    route_->put(text);
  }
  void print_line(const std::string& text) {
    print_text(text);
    route_->line_end();
  }

  test_support::ScratchDir dir_;
  int fd_ = -1;
  std::unique_ptr<StreamRoute> route_;
};

TEST_F(StreamRouteTest, LongItemThenEmptyLineWritesLineEndTwice) {
  print_text(std::string(100, 'x'));
  print_line("");
  EXPECT_EQ(written(), std::string(100, 'x') + "\r\n\r\n");
}

TEST_F(StreamRouteTest, FieldBlankStaysBeforeLineEnd) {
  print_text("Anzahl Logs");
  print_text(" 3 ");
  print_line("");
  EXPECT_EQ(written(), "Anzahl Logs 3 \r\n");
}

struct ByteCase {
  const char* name;
  std::string input;
  std::string output;
  int column_after;
};

class StreamByteTable : public StreamRouteTest, public ::testing::WithParamInterface<ByteCase> {};

TEST_P(StreamByteTable, WritesBytesAndCountsColumn) {
  const ByteCase& c = GetParam();
  route_->put(c.input);
  EXPECT_EQ(route_->column(), c.column_after);
  EXPECT_EQ(written(), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamByteTable,
    ::testing::Values(ByteCase{"NulDropped", std::string("a\0b", 3), "ab", 3},
                      ByteCase{"CrBecomesCrLf", "a\rb", "a\r\nb", 2},
                      ByteCase{"LfBecomesCrLf", "a\nb", "a\r\nb", 2},
                      ByteCase{"TabFromColumn1", "\t", "\t", 9},
                      ByteCase{"TabFromColumn8", "1234567\t", "1234567\t", 17},
                      ByteCase{"TabFromColumn9", "12345678\t", "12345678\t", 17},
                      ByteCase{"VerticalTabResets", "abc\x0b", "abc\x0b", 1},
                      ByteCase{"FormFeedResets", "abc\x0c", "abc\x0c", 1},
                      ByteCase{"OtherControlsCount", "\x07\x1b", "\x07\x1b", 3},
                      ByteCase{"HighBytesCount", "\x84\x94", "\x84\x94", 3},
                      ByteCase{"ColumnWrapsAt256", std::string(255, 'y'), std::string(255, 'y'), 0},
                      ByteCase{"ColumnWrapsPast256", std::string(300, 'y'), std::string(300, 'y'), 45}),
    [](const auto& p) { return std::string(p.param.name); });

// The same table on a terminal that cannot show the screen: the route's own
// line ends and tabs, every other byte as its glyph, 11 and 12 as a line
// end; the column counts as before.
struct GlyphCase {
  const char* name;
  messages::Charset charset;
  std::string input;
  std::string output;
  int column_after;
};

class PlainTerminalByteTable : public StreamRouteTest, public ::testing::WithParamInterface<GlyphCase> {
 protected:
  void SetUp() override {
    StreamRouteTest::SetUp();
    route_ = std::make_unique<StreamRoute>(fd_, GetParam().charset);
  }
};

TEST_P(PlainTerminalByteTable, WritesGlyphsAndCountsColumn) {
  const GlyphCase& c = GetParam();
  route_->put(c.input);
  EXPECT_EQ(route_->column(), c.column_after);
  EXPECT_EQ(written(), c.output);
}

using messages::Charset;
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainTerminalByteTable,
    ::testing::Values(GlyphCase{"NulDropped", Charset::utf8, std::string("a\0b", 3), "ab", 3},
                      GlyphCase{"CrLfAndTabStay", Charset::utf8, "a\rb\nc\t", "a\r\nb\r\nc\t", 9},
                      GlyphCase{"FormFeedEndsLine", Charset::utf8, "abc\x0c" "d", "abc\r\nd", 2},
                      GlyphCase{"VerticalTabEndsLine", Charset::utf8, "abc\x0b", "abc\r\n", 1},
                      GlyphCase{"ControlsAsGlyphs", Charset::utf8, "\x07\x1b[2J", "•←[2J", 6},
                      GlyphCase{"UpperHalfInUtf8", Charset::utf8, "\x84\x9a\xc4", "äÜ─", 4},
                      GlyphCase{"UpperHalfInLatin9", Charset::latin9, "\x84\x9a\xc4\xab", "\xe4\xdc??", 5},
                      GlyphCase{"ControlsInLatin9", Charset::latin9, "\x1b\x14", "?\xb6", 3}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(StreamRouteTest, SystemOutputOnAPlainTerminalIsGlyphsWithItsLineEnds) {
  route_ = std::make_unique<StreamRoute>(fd_, messages::Charset::utf8);
  route_->put("x");
  route_->system_output("\r\n" + messages::to_cp437("Beliebige Taste zum Fortsetzen drücken"));
  EXPECT_EQ(written(), "x\r\nBeliebige Taste zum Fortsetzen drücken");
}

TEST_F(StreamRouteTest, WrappedColumnPutsLineEndBeforeEvenAnEmptyItem) {
  print_text(std::string(255, 'z'));  // column wraps to 0
  print_text("");
  EXPECT_EQ(written(), std::string(255, 'z') + "\r\n");
}

TEST_F(StreamRouteTest, LargeOutputIsBufferedAndComplete) {
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    print_line("Zeile " + std::to_string(i));
    expected += "Zeile " + std::to_string(i) + "\r\n";
  }
  EXPECT_EQ(written(), expected);
}

// Output over many buffers, written beside the route into the file, keeps
// its order with the bytes the route writes itself: the ending's messages
// and an item longer than a buffer.
TEST_F(StreamRouteTest, OutputOverManyBuffersKeepsItsOrder) {
  std::string expected;
  auto lines = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      std::string line = "Zeile ";
      line += std::to_string(i);
      print_line(line);
      expected += line;
      expected += "\r\n";
    }
  };
  lines(0, 30000);
  route_->system_output("Meldung\r\n");
  expected += "Meldung\r\n";
  lines(30000, 60000);
  const std::string long_item(200000, 'l');
  route_->put(long_item);
  expected += long_item;
  lines(60000, 70000);
  EXPECT_EQ(written(), expected);
}

// Items of every size up to past the short ones that are copied word by
// word, each with one byte of the table (or a control byte that is not in
// it, or none) at every place in turn: every byte goes out as the table
// says and takes its columns, also where an item reaches the buffer's end.
TEST_F(StreamRouteTest, EveryByteOfItemsOfEverySizeGoesAsTheTableSays) {
  std::string expected;
  unsigned char column = 1;
  auto model = [&](unsigned char b) {
    if (b == 0) return;
    if (b == 10 || b == 13) {
      expected += "\r\n";
      column = 1;
      return;
    }
    expected += static_cast<char>(b);
    if (b == 9) column = static_cast<unsigned char>(((column + 8) / 8) * 8 + 1);
    else if (b == 11 || b == 12) column = 1;
    else column = static_cast<unsigned char>(column + 1);
  };
  for (std::size_t size = 0; size <= 80; ++size) {
    for (int byte : {0, 9, 10, 12, 13, 7, 14, 0x84}) {
      auto special = static_cast<unsigned char>(byte);
      for (std::size_t at = 0; at <= size; ++at) {  // at == size: none
        std::string item;
        for (std::size_t i = 0; i < size; ++i) item += static_cast<char>('A' + (i + at) % 26);
        if (at < size) item[at] = static_cast<char>(special);
        route_->put(item);
        for (char c : item) model(static_cast<unsigned char>(c));
        ASSERT_EQ(route_->column(), column) << "size " << size << ", byte " << byte << " at " << at;
      }
    }
  }
  EXPECT_EQ(written(), expected);
}

}  // namespace
