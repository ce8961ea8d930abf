// The line rules of LineReader: each byte sequence and the lines it reads
// as, with every read request size from one byte up (so every special byte
// lands on the edge of a request once), with a long ordinary prefix (so the
// 16-byte search meets the special bytes at every place in a block), and with
// and without the at_end look-ahead between the lines.

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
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
  // The phases' step where nothing was passed over: false at the end or
  // after a cut line (the caller reads no further), else true, with the
  // next line, read as a view after at_end, added to lines.
  static bool read_one_view(LineReader& reader, Lines& lines, std::size_t max_length) {
    if (reader.at_end()) return false;
    std::string_view line;
    EXPECT_TRUE(reader.read_line_view(line, max_length));
    lines.emplace_back(line);
    return line.size() <= max_length;
  }
  // Reads as the phases' read_to_wanted_line does: plain lines passed over
  // a buffer at a time (every third line asked about is refused, as when a
  // check is due), each other line as a view after at_end. The lines passed over are
  // taken from the bytes handed back, which must be each line and its CR LF.
  Lines read_passing_plain_lines(const std::string& bytes, std::size_t request, std::size_t max_length) {
    LineReader reader(open_bytes(bytes), request);
    Lines lines;
    unsigned asked = 0;
    for (;;) {
      Lines seen;
      std::string_view passed = reader.pass_plain_lines(
          [&](std::string_view line) {
            seen.emplace_back(line);
            return ++asked % 3 != 0;
          },
          max_length);
      // The lines taken are the first ones asked about, as many as the
      // bytes handed back hold; a line refused was asked about last.
      std::string joined;
      for (std::size_t i = 0; i < seen.size() && joined.size() < passed.size(); ++i) {
        joined += seen[i] + "\r\n";
        lines.push_back(seen[i]);
      }
      EXPECT_EQ(joined, passed) << "request size " << request;
      if (!passed.empty()) continue;
      if (!read_one_view(reader, lines, max_length)) break;
    }
    return lines;
  }
  // Reads as read_to_wanted_line does with the read-ahead's test: the lines
  // the test refused passed over a stretch at a time (every fifth time a
  // check is due, which holds the stretch back), then plain lines one at a
  // time, each other line as a view after at_end. What is passed over must
  // be plain lines with their CR LF that the test refuses.
  static bool tested_line_wanted(std::string_view line, const void*) { return line.size() % 3 == 1; }
  Lines read_passing_tested_lines(const std::string& bytes, std::size_t request, std::size_t max_length) {
    LineReader reader(open_bytes(bytes), request);
    reader.test_lines_ahead(tested_line_wanted, nullptr, max_length);
    Lines lines;
    unsigned asked = 0;
    for (;;) {
      std::string_view passed = reader.pass_tested_lines([&] { return ++asked % 5 == 0; });
      if (passed.empty())
        passed = reader.pass_plain_lines([](std::string_view l) { return !tested_line_wanted(l, nullptr); }, max_length);
      if (!passed.empty()) {
        EXPECT_TRUE(passed.ends_with("\r\n")) << "request size " << request;
        for (std::size_t at = 0; at < passed.size();) {
          std::size_t end = passed.find("\r\n", at);
          std::string_view line = passed.substr(at, end - at);
          EXPECT_FALSE(tested_line_wanted(line, nullptr)) << "passed over a wanted line, request size " << request;
          EXPECT_LE(line.size(), max_length);
          lines.emplace_back(line);
          at = end + 2;
        }
        continue;
      }
      if (!read_one_view(reader, lines, max_length)) break;
    }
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
    EXPECT_FALSE(reader.error().failed());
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
    EXPECT_EQ(read_passing_plain_lines(c.bytes, request, std::string::npos), c.lines) << "request size " << request;
    EXPECT_EQ(read_passing_tested_lines(c.bytes, request, std::string::npos), c.lines) << "request size " << request;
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
    EXPECT_EQ(read_passing_plain_lines(pad + c.bytes, LineReader::kRequestSize, std::string::npos), expected)
        << "pad " << pad_length;
    EXPECT_EQ(read_passing_tested_lines(pad + c.bytes, 16, std::string::npos), expected) << "pad " << pad_length;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineReaderCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

class LineReaderTest : public LineReaderCases {};

// A line longer than the caller's limit is never passed over: read_line_view
// must meet it, so the caller reports it where it stands.
TEST_F(LineReaderTest, PassingPlainLinesStopsBeforeALineOverTheLimit) {
  LineReader reader(open_bytes("ab\r\nabcdef\r\nxy\r\n"));
  ASSERT_FALSE(reader.at_end());  // the first buffer read
  EXPECT_EQ(reader.pass_plain_lines([](std::string_view) { return true; }, 4), "ab\r\n");
  std::string_view line;
  ASSERT_TRUE(reader.read_line_view(line, 4));
  EXPECT_GT(line.size(), 4u);
}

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

// What the buffer holds beyond the lines taken is the file's bytes from
// consumed() on, as read (a dropped zero byte still there), up to the end of
// the request; nothing before the first read and after the end.
TEST_F(LineReaderTest, BufferedBytesFollowTheLinesTaken) {
  LineReader reader(open_bytes("ab\r\nc\0d\r\nefgh\r\nij"_b), 12);
  EXPECT_EQ(reader.buffered(), "");
  std::string_view line;
  ASSERT_TRUE(reader.read_line_view(line, 100));
  EXPECT_EQ(reader.consumed(), 4u);
  EXPECT_EQ(reader.buffered(), "c\0d\r\nefg"_b);
  ASSERT_TRUE(reader.read_line_view(line, 100));
  EXPECT_EQ(line, "cd");
  EXPECT_EQ(reader.buffered(), "efg");
  ASSERT_TRUE(reader.read_line_view(line, 100));
  EXPECT_EQ(line, "efgh");
  EXPECT_EQ(reader.consumed(), 15u);
  EXPECT_EQ(reader.buffered(), "ij");
  ASSERT_TRUE(reader.read_line_view(line, 100));
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(reader.buffered(), "");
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
  EXPECT_EQ(reader.error().system_number, EISDIR);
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

// ---- Reading ahead ----
//
// A regular file is read ahead on a thread of the reader's. These cases
// read files many requests long, so the ring of buffers is full and the
// thread alive while the first lines are taken, and check what the caller
// sees against the same reading done one request after another: the lines,
// consumed(), the descriptor's position (the bytes of the requests taken),
// where the end or a failure is met, the read observer, and that no thread
// is left once the data has ended or the reader is gone.

// Threads of this process now.
int thread_count() {
  DIR* d = ::opendir("/proc/self/task");
  if (d == nullptr) return -1;
  int n = 0;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n;
}

// Threads of this process once they are `expected`, or after two seconds:
// a thread that was joined may stay listed for a moment while the system
// takes it away.
int threads_settled_at(int expected) {
  for (int i = 0; i < 2000 && thread_count() != expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return thread_count();
}

// Lines of varying length, each ended by CR LF, at least `bytes` long.
std::string numbered_lines(std::size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; ++i) {
    s += 'Z';
    s += std::to_string(i);
    s.append(static_cast<std::size_t>(i % 37), 'x');
    s += "\r\n";
  }
  return s;
}

// The lines of bytes that end at a CR LF, and the rest as a last line.
Lines split_crlf(std::string_view bytes) {
  Lines lines;
  while (!bytes.empty()) {
    std::size_t end = bytes.find("\r\n");
    if (end == std::string_view::npos) end = bytes.size();
    lines.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(std::min(bytes.size(), end + 2));
  }
  return lines;
}

// The bytes of the requests a reader takes to see `needed` bytes, from a
// file of `size` bytes read from its start: whole requests.
std::uint64_t requests_taken(std::uint64_t needed, std::uint64_t size, std::size_t request) {
  std::uint64_t bytes = (needed / request + 1) * request;
  return bytes < size ? bytes : size;
}

std::vector<std::uint64_t> g_observed;
std::vector<std::thread::id> g_observers;
void record_read(std::uint64_t bytes) {
  g_observed.push_back(bytes);
  g_observers.push_back(std::this_thread::get_id());
}

struct EndCase {
  const char* name;
  std::size_t end_at_requests_100;  // where the data ends, in hundredths of a request
  bool by_end_of_data_byte;         // a 1Ah there; else end_after there, with bytes appended
  std::size_t request;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class LineReaderAheadEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(LineReaderAheadEnd, EndIsMetWhereReadingOneRequestAfterAnotherMeetsIt) {
  const EndCase& c = GetParam();
  const std::size_t end = c.request * c.end_at_requests_100 / 100;
  // More data than the ring of buffers holds.
  constexpr std::size_t kRing = LineReader::kReadAheadBuffers;
  std::string data = numbered_lines((kRing + 8) * c.request);
  std::string bytes = data;
  if (c.by_end_of_data_byte) bytes.insert(end, 1, '\x1a');
  test_support::ScratchDir dir;
  dir.write("in", bytes);
  int fd = ::open(dir.file("in").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const int threads_before = threads_settled_at(1);  // no thread of an earlier test left
  g_observed.clear();
  g_observers.clear();
  {
    LineReader reader(fd, c.request);
    if (!c.by_end_of_data_byte) reader.end_after(end);
    reader.observe_reads(record_read);
    Lines lines;
    std::string line;
    ASSERT_TRUE(reader.read_line(line));
    lines.push_back(line);
    // Data that ends within the ring may all be read already; behind it the
    // thread waits for room.
    if (c.by_end_of_data_byte || end > (kRing + 1) * c.request) {
      EXPECT_EQ(thread_count(), threads_before + static_cast<int>(LineReader::read_ahead_threads()))
          << "a regular file is read ahead";
    }
    if (!c.by_end_of_data_byte) {
      // Appended after the first read: beyond the limit, never read.
      int out = ::open(dir.file("in").c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(out, 0);
      ASSERT_EQ(::write(out, "angehaengt\r\n", 12), 12);
      ::close(out);
    }
    while (!reader.at_end()) {
      ASSERT_TRUE(reader.read_line(line));
      lines.push_back(line);
    }
    EXPECT_EQ(threads_settled_at(threads_before), threads_before) << "the thread ends with the data";
    EXPECT_EQ(lines, split_crlf(std::string_view(data).substr(0, end)));
    EXPECT_EQ(reader.consumed(), end);
    EXPECT_FALSE(reader.error().failed());
    const std::uint64_t taken = c.by_end_of_data_byte ? requests_taken(end, bytes.size(), c.request) : end;
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(taken));
    ASSERT_FALSE(g_observed.empty());
    EXPECT_EQ(g_observed.back(), taken);
    for (std::thread::id id : g_observers) EXPECT_EQ(id, std::this_thread::get_id()) << "observer off the caller's thread";
    EXPECT_FALSE(reader.read_line(line));
  }
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineReaderAheadEnd,
    ::testing::Values(EndCase{"EndOfDataByteInSecondBuffer", 150, true, LineReader::kRequestSize},
                      EndCase{"EndOfDataByteInThirdBuffer", 237, true, LineReader::kRequestSize},
                      EndCase{"EndOfDataByteFirstInThirdBuffer", 200, true, LineReader::kRequestSize},
                      EndCase{"EndOfDataByteInNinthBufferOfSmallRequests", 813, true, 4096},
                      EndCase{"LimitInThirdBuffer", 250, false, LineReader::kRequestSize},
                      EndCase{"LimitAtBufferEdge", 300, false, LineReader::kRequestSize},
                      EndCase{"LimitBehindAFullRingOfSmallRequests", (LineReader::kReadAheadBuffers + 4) * 100 + 11,
                              false, 4096}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

// A read that fails in the middle of a regular file: /proc/self/mem, read
// from the address of a mapping of lines, fails with EIO where the mapping
// ends. The failure is met at the line that needs the first byte behind
// the mapping, and stays, even once bytes can be read there.
class LineReaderAheadFailure : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LineReaderAheadFailure, FailedReadIsMetAtTheLineThatNeedsIt) {
  const std::size_t request = GetParam();
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t mapped = (3 * LineReader::kRequestSize / page + 3) * page;  // not a whole number of requests
  char* area = static_cast<char*>(::mmap(nullptr, mapped + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(::munmap(area + mapped, page), 0);
  const std::string data = numbered_lines(mapped).substr(0, mapped);
  std::memcpy(area, data.data(), mapped);
  const Lines expected = split_crlf(data);
  ASSERT_NE(data.substr(mapped - 2), "\r\n");  // the last line is cut by the failure

  int fd = ::open("/proc/self/mem", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(area)), SEEK_SET),
            static_cast<off_t>(reinterpret_cast<std::uintptr_t>(area)));
  const int threads_before = threads_settled_at(1);  // no thread of an earlier test left
  {
    LineReader reader(fd, request);
    std::string line;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_FALSE(reader.at_end()) << "line " << i;
      ASSERT_TRUE(reader.read_line(line)) << "line " << i;
      ASSERT_EQ(line, expected[i]) << "line " << i;
      const bool last = i + 1 == expected.size();
      ASSERT_EQ(reader.error().system_number, last ? EIO : 0) << "line " << i;
    }
    EXPECT_EQ(threads_settled_at(threads_before), threads_before) << "the thread ends with the failure";
    EXPECT_EQ(reader.consumed(), mapped);
    // Bytes behind the failure, readable now, are never asked for.
    ASSERT_EQ(::mmap(area + mapped, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0),
              area + mapped);
    std::memset(area + mapped, 'n', page);
    EXPECT_TRUE(reader.at_end());
    EXPECT_FALSE(reader.read_line(line));
    EXPECT_EQ(reader.error().system_number, EIO);
  }
  ::close(fd);
  ::munmap(area, mapped + page);
}

INSTANTIATE_TEST_SUITE_P(RequestSizes, LineReaderAheadFailure, ::testing::Values(LineReader::kRequestSize, 4096, 1000, 7));

// A reader that goes in the middle of a file (a break, a report that ends
// the run) takes its thread with it at once, whatever it was doing.
class LineReaderAheadGone : public ::testing::TestWithParam<int> {};

TEST_P(LineReaderAheadGone, NoThreadOutlivesTheReader) {
  const int lines_read = GetParam();
  test_support::ScratchDir dir;
  // Twice the ring: the threads are still reading when the reader goes.
  dir.write("in", numbered_lines(2 * LineReader::kReadAheadBuffers * LineReader::kRequestSize));
  int fd = ::open(dir.file("in").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const int threads_before = threads_settled_at(1);  // no thread of an earlier test left
  {
    LineReader reader(fd);
    std::string_view line;
    for (int i = 0; i < lines_read; ++i) ASSERT_TRUE(reader.read_line_view(line, std::string::npos));
    EXPECT_EQ(thread_count(), threads_before + (lines_read > 0 ? static_cast<int>(LineReader::read_ahead_threads()) : 0));
  }
  EXPECT_EQ(threads_settled_at(threads_before), threads_before);
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(LinesRead, LineReaderAheadGone, ::testing::Values(0, 1, 5000, 50000));

// Every line of fd through a reader that tests the lines ahead: the lines
// passed over unseen and those the caller met, in order, the lines it met
// on their own, and the bytes passed over.
struct TestedRead {
  Lines lines, met;
  std::size_t passed_bytes = 0;
};
TestedRead read_testing_ahead(int fd, LineReader::LineTest test, std::size_t max_length,
                              const services::FirstBytes& first) {
  TestedRead read;
  LineReader reader(fd);
  reader.test_lines_ahead(test, nullptr, max_length, first);
  for (;;) {
    std::string_view passed = reader.pass_tested_lines([] { return false; });
    if (!passed.empty()) {
      read.passed_bytes += passed.size();
      for (std::string& l : split_crlf(passed)) read.lines.push_back(l);
      continue;
    }
    if (reader.at_end()) break;
    std::string_view line;
    if (!reader.read_line_view(line, std::string::npos)) {
      ADD_FAILURE() << "no line where the reader was not at the end";
      break;
    }
    read.lines.emplace_back(line);
    read.met.emplace_back(line);
  }
  return read;
}

// With the read-ahead's test, the caller meets the lines the test wants, the
// lines that are not plain (here one over the limit), and a few at the
// edges of the buffers; every other line is passed over unseen.
TEST(LineReaderTestedAhead, CallerMeetsTheWantedLinesAndLittleElse) {
  constexpr std::size_t kMaxLength = 255;
  std::string data;
  Lines wanted;
  for (int i = 0; data.size() < 40 * LineReader::kRequestSize; ++i) {
    std::string line(1, i % 50 == 0 ? 'M' : 'Z');
    line += std::to_string(i);
    line.append(static_cast<std::size_t>(i % 37), 'x');
    if (i == 20001) line.append(kMaxLength, 'y');
    if (line[0] == 'M' || line.size() > kMaxLength) wanted.push_back(line);
    data += line;
    data += "\r\n";
  }
  test_support::ScratchDir dir;
  dir.write("in", data);
  int fd = ::open(dir.file("in").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  auto test = [](std::string_view line, const void*) { return !line.empty() && line[0] == 'M'; };
  const TestedRead read = read_testing_ahead(fd, test, kMaxLength, {});
  ::close(fd);
  EXPECT_EQ(read.lines, split_crlf(data));
  const Lines& met = read.met;
  const std::size_t passed_bytes = read.passed_bytes;
  Lines met_wanted;
  std::copy_if(met.begin(), met.end(), std::back_inserter(met_wanted),
               [&](const std::string& l) { return (!l.empty() && l[0] == 'M') || l.size() > kMaxLength; });
  EXPECT_EQ(met_wanted, wanted) << "a wanted line was passed over";
  // Besides the wanted lines the caller meets at most a buffer's first
  // line and the line across its end.
  const std::size_t buffers = data.size() / LineReader::kRequestSize + 1;
  EXPECT_LE(met.size() - met_wanted.size(), 2 * buffers);
  EXPECT_GT(passed_bytes, data.size() * 8 / 10);
}

// Given the bytes the wanted lines begin with, the read-ahead asks the test
// only about lines that begin with one of them and about empty lines; the
// caller still meets every wanted line, empty ones too, and reads every
// line.
std::atomic<int> asked_about_other_lines{0};
TEST(LineReaderTestedAhead, TestIsAskedOnlyAboutLinesWithAWantedFirstByte) {
  std::string data;
  Lines wanted;
  for (int i = 0; data.size() < 20 * LineReader::kRequestSize; ++i) {
    std::string line;
    if (i % 97 != 0) {
      line += i % 40 == 0 ? 'M' : "ZNm "[i % 4];
      line += std::to_string(i);
    }
    if (line.empty() || line[0] == 'M') wanted.push_back(line);
    data += line + "\r\n";
  }
  test_support::ScratchDir dir;
  dir.write("in", data);
  int fd = ::open(dir.file("in").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  auto test = [](std::string_view line, const void*) {
    if (!line.empty() && line[0] != 'M') asked_about_other_lines.fetch_add(1);
    return line.empty() || line[0] == 'M';
  };
  const TestedRead read = read_testing_ahead(fd, test, 255, services::FirstBytes::only("M"));
  ::close(fd);
  EXPECT_EQ(read.lines, split_crlf(data));
  Lines met;
  std::copy_if(read.met.begin(), read.met.end(), std::back_inserter(met),
               [](const std::string& l) { return l.empty() || l[0] == 'M'; });
  EXPECT_EQ(met, wanted);
  EXPECT_EQ(asked_about_other_lines.load(), 0);
}

// A test withdrawn (the caller's context about to end, as at a break in the
// middle of the log) is used by no thread once the withdrawal returns, not
// even by one that was testing a buffer's lines with it just then. The test
// takes its time over each line so that the threads are in it.
TEST(LineReaderTestedAhead, WithdrawnTestIsUsedByNoThreadAfterwards) {
  struct Context {
    std::atomic<bool> alive{true};
    std::atomic<bool> used_after_end{false};
    std::atomic<int> lines_tested{0};
  };
  auto test = [](std::string_view, const void* context) {
    auto& c = *static_cast<Context*>(const_cast<void*>(context));
    if (!c.alive.load()) c.used_after_end.store(true);
    c.lines_tested.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::microseconds(20));
    return false;
  };
  test_support::ScratchDir dir;
  dir.write("in", numbered_lines(40 * LineReader::kRequestSize));
  int fd = ::open(dir.file("in").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  Context context;
  {
    LineReader reader(fd);
    reader.test_lines_ahead(test, &context, 255);
    std::string_view line;
    ASSERT_TRUE(reader.read_line_view(line, std::string::npos));
    while (context.lines_tested.load() < 10) std::this_thread::sleep_for(std::chrono::microseconds(50));
    reader.test_lines_ahead(nullptr, nullptr, 255);
    context.alive.store(false);
    // The reading goes on without the test, to the end.
    std::size_t lines = 1;
    while (reader.read_line_view(line, std::string::npos)) ++lines;
    EXPECT_EQ(lines, split_crlf(numbered_lines(40 * LineReader::kRequestSize)).size());
  }
  ::close(fd);
  EXPECT_FALSE(context.used_after_end.load()) << "a thread tested a line after the test was withdrawn";
}

// A pipe or a FIFO is read only when a byte is needed, on the caller's
// thread: what the reader's caller leaves stays in the pipe for whoever
// reads it next (the sort command's standard input is such a pipe).
struct PipeCase {
  const char* name;
  bool fifo;
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class LineReaderPipe : public ::testing::TestWithParam<PipeCase> {};

TEST_P(LineReaderPipe, TakesNoByteBeyondTheLineAsked) {
  test_support::ScratchDir dir;
  int ends[2];
  if (GetParam().fifo) {
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ends[0] = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ends[1] = ::open(dir.file("fifo").c_str(), O_WRONLY);
    ASSERT_GE(ends[0], 0);
    ASSERT_GE(ends[1], 0);
    ASSERT_EQ(::fcntl(ends[0], F_SETFL, 0), 0);
  } else {
    ASSERT_EQ(::pipe(ends), 0);
  }
  const int threads_before = threads_settled_at(1);  // no thread of an earlier test left
  {
    LineReader reader(ends[0]);
    std::string line;
    ASSERT_EQ(::write(ends[1], "eins\r\n", 6), 6);
    ASSERT_TRUE(reader.read_line(line));
    EXPECT_EQ(line, "eins");
    EXPECT_FALSE(reader.error().failed());
    EXPECT_EQ(thread_count(), threads_before) << "no thread for a pipe";
    // Written after the reader took its line: still in the pipe.
    ASSERT_EQ(::write(ends[1], "zwei\r\n", 6), 6);
    ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    char rest[16] = {};
    EXPECT_EQ(::read(ends[0], rest, sizeof rest), 6);
    EXPECT_EQ(std::string(rest), "zwei\r\n");
    EXPECT_EQ(reader.consumed(), 6u);
  }
  ::close(ends[0]);
  ::close(ends[1]);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LineReaderPipe, ::testing::Values(PipeCase{"Pipe", false}, PipeCase{"Fifo", true}),
                         [](const ::testing::TestParamInfo<PipeCase>& param) { return std::string(param.param.name); });

}  // namespace
