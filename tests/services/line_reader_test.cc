// The line rules of LineReader: each byte sequence and the lines it reads
// as, with every read request size from one byte up (so every special byte
// lands on the edge of a request once), with a long ordinary prefix (so the
// 16-byte search meets the special bytes at every place in a block), and with
// and without the at_end look-ahead between the lines.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "services/line_reader.h"
#include "tests/support/scratch_dir.h"

namespace {

using services::LineReader;
using Lines = std::vector<std::string>;

struct ReadCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

std::string operator""_b(const char* s, std::size_t n) { return std::string(s, n); }

const ReadCase kCases[] = {
    {"CrLfThenLastLineWithoutEnd", "abc\r\ndef"_b, {"abc", "def"}},
    {"EmptyFile", ""_b, {}},
    {"LoneLineFeedStaysInLine", "abc\ndef\r\n"_b, {"abc\ndef"}},
    {"LoneCarriageReturnEndsLine", "abc\rdef\r\n"_b, {"abc", "def"}},
    {"CarriageReturnAfterLineFeedStaysInLine", "a\n\rb\r\n"_b, {"a\n\rb"}},
    {"CarriageReturnTwiceThenLineFeed", "a\r\r\n"_b, {"a", ""}},
    {"EmptyLastLine", "abc\r\n\r\n"_b, {"abc", ""}},
    {"EndOfDataByteStopsReading", "abc\x1a" "def\r\n"_b, {"abc"}},
    {"EndOfDataByteAfterLastLineEnd", "abc\r\n\x1a"_b, {"abc"}},
    {"EndOfDataByteFirst", "\x1a" "abc\r\n"_b, {}},
    {"EndOfDataByteAfterCarriageReturn", "a\r\x1a\nb"_b, {"a"}},
    {"EndOfDataByteAfterLineFeed", "a\n\x1a" "b"_b, {"a\n"}},
    {"ZeroByteDropped", "a\0b"_b, {"ab"}},
    {"OnlyZeroByteIsEmptyLine", "\0"_b, {""}},
    {"ZeroByteAfterLineFeedReturnsToNormal", "a\n\0\rb\r"_b, {"a\n", "b"}},
    {"LineFeedsStayInAfterLineFeedState", "a\n\n\rb"_b, {"a\n\n\rb"}},
    {"CarriageReturnAfterLineFeedThenLineEnd", "a\n\r\r\n"_b, {"a\n\r"}},
    {"OnlyCarriageReturn", "\r"_b, {""}},
    {"OnlyLineFeed", "\n"_b, {"\n"}},
    {"LineFeedThenOrdinaryByteThenCarriageReturnEnds", "\nx\ry"_b, {"\nx", "y"}},
    {"TwoCarriageReturns", "x\r\ry"_b, {"x", "", "y"}},
    {"TwoEmptyLines", "\r\n\r\n"_b, {"", ""}},
    {"LineFeedOnlyFileIsOneLine", "a\nb\nc\n"_b, {"a\nb\nc\n"}},
    {"HighBytesAndControlBytesPassThrough", "\x81\x94\xe1\t\x1b\x7f\xff\r\n"_b, {"\x81\x94\xe1\t\x1b\x7f\xff"}},
    {"LongLineReturnedWhole", std::string(600, 'q') + "\r\n" + "z", {std::string(600, 'q'), "z"}},
};

// The lines of a case after `pad` ordinary bytes in front: they join the
// first line, or make one when there is none.
Lines padded_lines(const ReadCase& c, const std::string& pad) {
  Lines lines = c.lines;
  if (lines.empty()) lines.push_back("");
  lines.front() = pad + lines.front();
  return lines;
}

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class LineReaderCases : public ::testing::TestWithParam<ReadCase> {
 protected:
  int open_bytes(const std::string& bytes) {
    dir_.write("in", bytes);
    int fd = ::open(dir_.file("in").c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    fds_.push_back(fd);
    return fd;
  }
  void TearDown() override {
    for (int fd : fds_) ::close(fd);
  }

  // Reads as the tool does: at_end before every line.
  Lines read_with_look_ahead(const std::string& bytes, std::size_t request) {
    LineReader reader(open_bytes(bytes), request);
    Lines lines;
    std::string line = "stale";
    while (!reader.at_end()) {
      EXPECT_TRUE(reader.read_line(line));
      lines.push_back(line);
    }
    EXPECT_FALSE(reader.read_line(line));
    EXPECT_EQ(line, "");
    EXPECT_TRUE(reader.at_end());
    return lines;
  }
  // Reads as the tool's phases do: at_end before every line, each line as a
  // view, taken before the next read.
  Lines read_views_with_look_ahead(const std::string& bytes, std::size_t request) {
    LineReader reader(open_bytes(bytes), request);
    Lines lines;
    std::string_view line;
    while (!reader.at_end()) {
      EXPECT_TRUE(reader.read_line_view(line, std::string::npos));
      lines.emplace_back(line);
    }
    EXPECT_FALSE(reader.read_line_view(line, std::string::npos));
    EXPECT_EQ(line, "");
    return lines;
  }
  // Reads as the sort command does: read_line until it finds no byte.
  Lines read_until_false(const std::string& bytes, std::size_t request) {
    LineReader reader(open_bytes(bytes), request);
    Lines lines;
    std::string line;
    while (reader.read_line(line)) lines.push_back(line);
    EXPECT_EQ(line, "");
    EXPECT_TRUE(reader.at_end());
    EXPECT_EQ(reader.error(), 0);
    return lines;
  }

  test_support::ScratchDir dir_;
  std::vector<int> fds_;
};

TEST_P(LineReaderCases, ReadsLinesWithEveryRequestSize) {
  const ReadCase& c = GetParam();
  for (std::size_t request = 1; request <= c.bytes.size() + 1; ++request) {
    EXPECT_EQ(read_with_look_ahead(c.bytes, request), c.lines) << "request size " << request;
    EXPECT_EQ(read_until_false(c.bytes, request), c.lines) << "request size " << request;
    EXPECT_EQ(read_views_with_look_ahead(c.bytes, request), c.lines) << "request size " << request;
  }
  EXPECT_EQ(read_with_look_ahead(c.bytes, LineReader::kRequestSize), c.lines);
}

TEST_P(LineReaderCases, ReadsLinesBehindAnOrdinaryPrefix) {
  const ReadCase& c = GetParam();
  for (std::size_t pad_length : {1u, 7u, 8u, 15u, 16u, 17u, 31u, 40u, 64u}) {
    std::string pad(pad_length, 'x');
    Lines expected = padded_lines(c, pad);
    EXPECT_EQ(read_until_false(pad + c.bytes, LineReader::kRequestSize), expected) << "pad " << pad_length;
    EXPECT_EQ(read_with_look_ahead(pad + c.bytes, 16), expected) << "pad " << pad_length;
    EXPECT_EQ(read_until_false(pad + c.bytes, 13), expected) << "pad " << pad_length;
    EXPECT_EQ(read_views_with_look_ahead(pad + c.bytes, LineReader::kRequestSize), expected) << "pad " << pad_length;
    EXPECT_EQ(read_views_with_look_ahead(pad + c.bytes, 16), expected) << "pad " << pad_length;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineReaderCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

class LineReaderTest : public LineReaderCases {};

TEST_F(LineReaderTest, LookAheadAfterLineEndSeesAFurtherCarriageReturn) {
  LineReader reader(open_bytes("abc\r\n\rX"));
  std::string line;
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line, "abc");
  EXPECT_FALSE(reader.at_end());
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(reader.at_end());
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line, "X");
  EXPECT_TRUE(reader.at_end());
}

TEST_F(LineReaderTest, EndStaysWhenTheFileGrowsAfterwards) {
  int fd = open_bytes("abc");
  LineReader reader(fd);
  std::string line;
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_TRUE(reader.at_end());
  int out = ::open(dir_.file("in").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(out, 0);
  ASSERT_EQ(::write(out, "\r\ndef\r\n", 7), 7);
  ::close(out);
  EXPECT_TRUE(reader.at_end());
  EXPECT_FALSE(reader.read_line(line));
}

TEST_F(LineReaderTest, EndOfDataByteStaysUnreadInTheDescriptor) {
  // With one-byte requests the reader must not take more than it needs: the
  // 1Ah is read into the buffer, but nothing behind it.
  int fd = open_bytes("ab\x1a" "cd");
  LineReader reader(fd, 1);
  std::string line;
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line, "ab");
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 3);
}

TEST_F(LineReaderTest, LinesLongerThanTheBufferAreWhole) {
  std::string big(3 * LineReader::kRequestSize + 5, 'b');
  big[LineReader::kRequestSize] = '\0';  // dropped, right at a request edge
  std::string expected = big;
  expected.erase(LineReader::kRequestSize, 1);
  Lines lines = read_until_false(big + "\r\nend", LineReader::kRequestSize);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], expected);
  EXPECT_EQ(lines[1], "end");
}

struct LimitCase {
  const char* name;
  std::string bytes;
  std::size_t max_length;
  bool cut;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class LineReaderLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LineReaderLimit, CutsOnlyLinesLongerThanTheLimitAndHoldsLittleOfThem) {
  const LimitCase& c = GetParam();
  test_support::ScratchDir dir;
  dir.write("in", c.bytes);
  int fd = ::open(dir.file("in").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  for (std::size_t request : {std::size_t{1}, std::size_t{7}, LineReader::kRequestSize}) {
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    LineReader reader(fd, request);
    std::string line;
    ASSERT_TRUE(reader.read_line(line, c.max_length));
    EXPECT_EQ(line.size() > c.max_length, c.cut) << "request " << request;
    EXPECT_LE(line.size(), c.max_length + request + 1) << "request " << request;
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    LineReader view_reader(fd, request);
    std::string_view view;
    ASSERT_TRUE(view_reader.read_line_view(view, c.max_length));
    EXPECT_EQ(view.size() > c.max_length, c.cut) << "view, request " << request;
    EXPECT_LE(view.size(), c.max_length + request + 1) << "view, request " << request;
  }
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineReaderLimit,
    ::testing::Values(LimitCase{"ExactlyTheLimit", std::string(100, 'a') + "\r\n", 100, false},
                      LimitCase{"OneOver", std::string(101, 'a') + "\r\n", 100, true},
                      LimitCase{"ZeroBytesDoNotCount", std::string(100, 'a') + std::string(50, '\0') + "\r", 100, false},
                      LimitCase{"LineFeedMakesItLonger", std::string(100, 'a') + "\n", 100, true},
                      LimitCase{"RunOfLineFeeds", std::string(5000, '\n'), 10, true},
                      LimitCase{"HugeLineWithoutEnd", std::string(1 << 20, 'h'), 32767, true}),
    [](const ::testing::TestParamInfo<LimitCase>& param) { return std::string(param.param.name); });

TEST_F(LineReaderTest, FailedReadEndsTheDataAndKeepsErrno) {
  // read(2) on a directory fails with EISDIR.
  int fd = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  fds_.push_back(fd);
  LineReader reader(fd);
  std::string line = "stale";
  EXPECT_FALSE(reader.read_line(line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(reader.error(), EISDIR);
  EXPECT_TRUE(reader.at_end());
}

TEST_F(LineReaderTest, ReadsAPipe) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  fds_.push_back(p[0]);
  const std::string bytes = "eins\r\nzwei\nx\r\0drei"_b;
  ASSERT_EQ(::write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(p[1]);
  LineReader reader(p[0]);
  std::string line;
  Lines lines;
  while (reader.read_line(line)) lines.push_back(line);
  EXPECT_EQ(lines, (Lines{"eins", "zwei\nx", "drei"}));
}

}  // namespace
