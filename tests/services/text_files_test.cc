// The text file service: reading and writing by number, the open and close
// rules, the pending cut, and every failure with its code and what it leaves
// on disk. Failures end the run through the ending's exit seam, which throws
// here; tests that need another user, a file-size limit or a mount of their
// own run the service in a forked child.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "services/console/console.h"
#include "services/ending.h"
#include "services/text_files.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/exit_seam.h"

namespace {

using services::at_end;
using services::close_all;
using services::close_file;
using services::current_code;
using services::open_input;
using services::open_output;
using services::read_line;
using services::write_line;
using services::write_text;

std::string operator""_b(const char* s, std::size_t n) { return std::string(s, n); }


using test_support::code_of;

// Each test works in a fresh current directory, since names resolve
// against it.
class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    code_of([] { close_all(); });
    ASSERT_EQ(::chdir("/"), 0);
  }
  std::vector<std::string> read_all(int number) {
    std::vector<std::string> lines;
    while (at_end(number) == services::kNotAtEnd) lines.push_back(read_line(number));
    return lines;
  }
  off_t size_on_disk(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(dir_.file(name).c_str(), &st), 0) << name;
    return st.st_size;
  }

  test_support::ScratchDir dir_;
};

// ---- Reading ----

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class TextFilesRead : public TextFiles, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(TextFilesRead, LinesUntilAtEnd) {
  const ReadCase& c = GetParam();
  dir_.write("IN.TXT", c.bytes);
  open_input(1, "in.txt");
  EXPECT_EQ(read_all(1), c.lines);
  EXPECT_EQ(at_end(1), services::kAtEnd);
  EXPECT_EQ(code_of([] { read_line(1); }), 62);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFilesRead,
    ::testing::Values(ReadCase{"CrLfAndLastLineWithoutEnd", "abc\r\ndef"_b, {"abc", "def"}},
                      ReadCase{"EmptyFile", ""_b, {}},
                      ReadCase{"LoneLineFeedInsideLine", "abc\ndef\r\n"_b, {"abc\ndef"}},
                      ReadCase{"CarriageReturnAloneEndsLine", "abc\rdef\r\n"_b, {"abc", "def"}},
                      ReadCase{"LineFeedCarriageReturnInsideLine", "a\n\rb\r\n"_b, {"a\n\rb"}},
                      ReadCase{"EmptyLineAfterCarriageReturn", "a\r\r\n"_b, {"a", ""}},
                      ReadCase{"EmptyLastLine", "abc\r\n\r\n"_b, {"abc", ""}},
                      ReadCase{"EndOfDataByte", "abc\x1a" "def\r\n"_b, {"abc"}},
                      ReadCase{"EndOfDataByteAfterLineEnd", "abc\r\n\x1a"_b, {"abc"}},
                      ReadCase{"ZeroByteDropped", "a\0b"_b, {"ab"}},
                      ReadCase{"LineOf600Bytes", std::string(600, 'x') + "\r\n", {std::string(600, 'x')}},
                      ReadCase{"LongestText", std::string(32767, 'y'), {std::string(32767, 'y')}}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

// ---- Reading on to a wanted line ----

// read_to_wanted_line against the loop it stands for: at_end, read_line_view
// and, for every line not wanted, write_line; of the wanted lines, those
// beginning with D are dropped. Both must hand out the same wanted lines,
// leave the same bytes in the copy, and end with the same code.
struct WantedCase {
  const char* name;
  std::string bytes;
};

void PrintTo(const WantedCase& c, std::ostream* os) { *os << c.name; }

bool starts_with_m(std::string_view line, const void*) { return !line.empty() && line[0] == 'M'; }
bool starts_with_m_or_d(std::string_view line, const void*) {
  return !line.empty() && (line[0] == 'M' || line[0] == 'D');
}
bool starts_with_d(std::string_view line, const void*) { return !line.empty() && line[0] == 'D'; }

class TextFilesWanted : public TextFiles, public ::testing::WithParamInterface<WantedCase> {};

TEST_P(TextFilesWanted, SameLinesCopiesAndReportsAsLineByLine) {
  dir_.write("IN.TXT", GetParam().bytes);
  std::vector<std::string> by_line, by_call;
  // Each as a run: its first statement check made, so that the services
  // check only where a request is due.
  services::Code line_code = code_of([&] {
    services::console::statement_check();
    open_input(1, "in.txt");
    open_output(2, "by_line.txt");
    while (at_end(1) == services::kNotAtEnd) {
      std::string_view line = services::read_line_view(1);
      if (starts_with_d(line, nullptr)) continue;
      if (starts_with_m(line, nullptr))
        by_line.emplace_back(line);
      else
        write_line(2, line);
    }
    close_all();
  });
  code_of([] { close_all(); });
  services::Code call_code = code_of([&] {
    services::console::statement_check();
    open_input(1, "in.txt");
    open_output(2, "by_call.txt");
    std::string_view line;
    while (services::read_to_wanted_line(1, starts_with_m_or_d, nullptr, 2, line, starts_with_d))
      by_call.emplace_back(line);
    close_all();
  });
  code_of([] { close_all(); });
  EXPECT_EQ(call_code, line_code);
  EXPECT_EQ(by_call, by_line);
  EXPECT_TRUE(dir_.read("BY_CALL.TXT") == dir_.read("BY_LINE.TXT")) << "the copies differ";
}

std::string many_lines(std::size_t count, std::size_t width) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += i % 7 == 0 ? 'M' : i % 11 == 0 ? 'D' : 'b';
    out.append(width, static_cast<char>('a' + i % 26));
    out += "\r\n";
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFilesWanted,
    ::testing::Values(
        WantedCase{"PlainLinesOverManyBuffers", many_lines(9000, 70)},
        WantedCase{"SpecialBytesAmongPlainLines",
                   many_lines(2000, 60) + "x\ry\r\nM1\n\rz\r\nq\0r\r\n\r\n" + many_lines(2000, 61) + "last"_b},
        WantedCase{"EndOfDataByteStopsTheCopy", many_lines(3000, 40) + "\x1a" + many_lines(10, 5)},
        WantedCase{"LineOverTheLongestTextIs14", many_lines(1000, 50) + std::string(40000, 'z') + "\r\nM\r\n"},
        WantedCase{"NothingWanted", "a\r\nb\r\nc"_b}, WantedCase{"EmptyFile", ""_b}),
    [](const ::testing::TestParamInfo<WantedCase>& param) { return std::string(param.param.name); });

TEST_F(TextFiles, LookAheadSeesCarriageReturnAfterLineEnd) {
  dir_.write("IN.TXT", "abc\r\n\r");
  open_input(1, "IN.TXT");
  EXPECT_EQ(read_line(1), "abc");
  EXPECT_EQ(at_end(1), services::kNotAtEnd);
  EXPECT_EQ(read_line(1), "");
  EXPECT_EQ(at_end(1), services::kAtEnd);
}

TEST_F(TextFiles, ReadLineIntoReusesTheText) {
  dir_.write("IN.TXT", "eins\r\nzwei\r\n");
  open_input(1, "IN.TXT");
  services::Text line = "vorher";
  services::read_line_into(1, line);
  EXPECT_EQ(line, "eins");
  services::read_line_into(1, line);
  EXPECT_EQ(line, "zwei");
}

TEST_F(TextFiles, LineLongerThanTheLongestTextEndsTheRunWith14) {
  dir_.write("IN.TXT", "kurz\r\n" + std::string(32768, 'z') + "\r\nnach\r\n");
  open_input(1, "IN.TXT");
  EXPECT_EQ(read_line(1), "kurz");
  services::Text line = "vorher";
  EXPECT_EQ(code_of([&] { services::read_line_into(1, line); }), 14);
  EXPECT_EQ(line, "");
}

TEST_F(TextFiles, FileWithoutLineEndsOverTheLimitEndsTheRunWith14) {
  dir_.write("IN.TXT", std::string(200000, 'a') + "\n" + std::string(200000, 'b'));
  open_input(1, "IN.TXT");
  EXPECT_EQ(code_of([] { read_line(1); }), 14);
}

TEST_F(TextFiles, LowerCaseNameOpensTheUpperCaseFile) {
  dir_.write("KRENVATO.TMP", "A =2\r\n");
  open_input(1, "krenvato.tmp");
  EXPECT_EQ(read_line(1), "A =2");
}

TEST_F(TextFiles, UpperCaseNameReachesAnExistingLowerCaseFile) {
  dir_.write("krenvato.anz", "B =1\r\n");
  open_input(3, "KRENVATO.ANZ");
  EXPECT_EQ(read_line(3), "B =1");
}

TEST_F(TextFiles, ReadFailureOfTheDeviceIs57) {
  // Reading a process's own memory at address 0 fails with EIO.
  open_input(1, "/proc/self/mem");
  EXPECT_EQ(code_of([] { at_end(1); }), 57);
}

// ---- Writing ----

struct WriteCase {
  const char* name;
  std::function<void()> writes;  // on number 2
  std::string bytes;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class TextFilesWrite : public TextFiles, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(TextFilesWrite, BytesOnDiskAfterClose) {
  dir_.write("OUT.TXT", std::string(1000, 'o'));
  open_output(2, "out.txt");
  GetParam().writes();
  close_file(2);
  EXPECT_EQ(dir_.read("OUT.TXT"), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFilesWrite,
    ::testing::Values(
        WriteCase{"NothingLeavesAnEmptyFile", [] {}, ""},
        WriteCase{"EmptyTextWritesNothing", [] { write_text(2, ""); }, ""},
        WriteCase{"EmptyLineIsCrLf", [] { write_line(2, ""); }, "\r\n"},
        WriteCase{"TenBytes", [] { write_text(2, "0123456789"); }, "0123456789"},
        WriteCase{"TextThenLineIsOneLine", [] {
                    write_text(2, "X");
                    write_line(2, " =1");
                  }, "X =1\r\n"},
        WriteCase{"LongLineHasNoBreak", [] { write_line(2, std::string(300, 'l')); }, std::string(300, 'l') + "\r\n"},
        WriteCase{"ControlBytesUnchanged", [] { write_line(2, "\x1a\0\r\n\xff"_b); }, "\x1a\0\r\n\xff\r\n"_b},
        WriteCase{"ManyLinesAcrossBlocks",
                  [] {
                    for (int i = 0; i < 200; ++i) write_line(2, "Zeile " + std::to_string(i));
                  },
                  [] {
                    std::string s;
                    for (int i = 0; i < 200; ++i) s += "Zeile " + std::to_string(i) + "\r\n";
                    return s;
                  }()}),
    [](const ::testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.name); });

// A file-size limit of the test process for the lifetime of the object:
// a file then stays near a limit the system tells of, and is written in
// 512-byte blocks.
class NearALimit {
 public:
  explicit NearALimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lower = saved_;
    lower.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~NearALimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
  NearALimit(const NearALimit&) = delete;
  NearALimit& operator=(const NearALimit&) = delete;

 private:
  rlimit saved_{};
};

// What is on disk while the file is still open: the old contents until the
// first block goes out, which happens only when a byte finds the block full.
// Near a limit a block is 512 bytes; far from every limit (this test
// directory's file system with room to spare and no file-size limit) it is
// 256 KiB, and what a block holds is the same either way. A large block goes
// to the file's writer thread, so the last one handed over may still be on
// its way: the old contents are gone then, and the file holds the blocks
// before it and a part of it.
struct BlockCase {
  std::size_t written;
  std::size_t on_disk_before_close;  // new bytes; old contents when nothing went out
  bool near_a_limit = true;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
  *os << c.written << " bytes" << (c.near_a_limit ? " near a limit" : " far from limits");
}

class TextFilesBlocks : public TextFiles, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(TextFilesBlocks, OldContentsStayUntilTheFirstBlock) {
  const BlockCase& c = GetParam();
  std::optional<NearALimit> limit;
  if (c.near_a_limit) limit.emplace(64 * 1024);
  const std::string old(1000, 'o');
  std::string text;
  for (std::size_t i = 0; i < c.written; ++i) text.push_back(static_cast<char>('a' + i % 26));
  dir_.write("OUT.TXT", old);
  open_output(2, "OUT.TXT");
  write_text(2, text);
  std::string seen = dir_.read("OUT.TXT");
  constexpr std::size_t kLargeBlock = 256 * 1024;
  if (c.on_disk_before_close == 0) {
    EXPECT_EQ(seen, old);
  } else if (c.near_a_limit) {
    EXPECT_EQ(seen, text.substr(0, c.on_disk_before_close));
  } else {
    EXPECT_TRUE(text.starts_with(seen)) << "not a prefix of the new bytes: " << seen.substr(0, 40);
    EXPECT_LE(seen.size(), c.on_disk_before_close);
    EXPECT_GE(seen.size(), c.on_disk_before_close - kLargeBlock);
  }
  close_file(2);
  EXPECT_EQ(dir_.read("OUT.TXT"), text);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextFilesBlocks,
                         ::testing::Values(BlockCase{0, 0}, BlockCase{1, 0}, BlockCase{511, 0}, BlockCase{512, 0},
                                           BlockCase{513, 512}, BlockCase{1024, 512}, BlockCase{1025, 1024},
                                           BlockCase{1600, 1536}, BlockCase{1600, 0, false},
                                           BlockCase{262144, 0, false}, BlockCase{262145, 262144, false},
                                           BlockCase{600000, 524288, false}),
                         [](const ::testing::TestParamInfo<BlockCase>& param) {
                           return "Written" + std::to_string(param.param.written) +
                                  (param.param.near_a_limit ? "" : "FarFromLimits");
                         });

TEST_F(TextFiles, BlocksFromManySmallWritesAreWrittenAt512NearALimit) {
  NearALimit limit(64 * 1024);
  dir_.write("OUT.TXT", "alt");
  open_output(2, "OUT.TXT");
  for (int i = 0; i < 171; ++i) write_text(2, "abc");  // 513 bytes
  EXPECT_EQ(size_on_disk("OUT.TXT"), 512);
}

TEST_F(TextFiles, FileComingNearALimitGoesBackTo512ByteBlocks) {
  // Large blocks while far from the limit, then 512-byte ones: the limit
  // is met by a short write of a 512-byte block, as block by block.
  NearALimit limit(1536 * 1024 + 100);
  open_output(2, "OUT.TXT");
  std::string chunk(1000, 'x');
  for (int i = 0; i < 1200; ++i) write_text(2, chunk);  // 1 200 000 bytes
  EXPECT_EQ(size_on_disk("OUT.TXT") % 512, 0);
  EXPECT_GT(size_on_disk("OUT.TXT"), 1200000 - 512);
  close_file(2);
  EXPECT_EQ(size_on_disk("OUT.TXT"), 1200000);
}

// Old contents of many megabytes are cut beside the writer while the
// blocks after the first wait in memory: before the first block the old
// contents stay, afterwards the file holds the old contents (the cut not
// yet over, or a part of them where the test's read met the cut) or a
// prefix of the new bytes, never more than a bounded number of blocks
// behind, and after the close exactly the new bytes.
struct LargeOldCase {
  std::size_t written;
  bool old_stays;                  // no block went out yet
  std::size_t on_disk_at_least;    // new bytes already written before the close
};

void PrintTo(const LargeOldCase& c, std::ostream* os) { *os << c.written << " bytes over large old contents"; }

class TextFilesLargeOld : public TextFiles, public ::testing::WithParamInterface<LargeOldCase> {
 protected:
  static std::string new_text(std::size_t size) {
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; text.size() < size; ++i) {
      text += "Zeile ";
      text += std::to_string(i);
      text += "\r\n";
    }
    text.resize(size);
    return text;
  }
  static constexpr std::size_t kOld = 6u << 20;
};

TEST_P(TextFilesLargeOld, CutBesideTheWriterLeavesTheSameBytes) {
  const LargeOldCase& c = GetParam();
  const std::string old(kOld, 'o');
  const std::string text = new_text(c.written);
  dir_.write("OUT.TXT", old);
  open_output(2, "OUT.TXT");
  for (std::size_t at = 0; at < text.size(); at += 1000) write_text(2, std::string_view(text).substr(at, 1000));
  std::string seen = dir_.read("OUT.TXT");
  if (c.old_stays) {
    EXPECT_EQ(seen, old);
  } else if (!std::string_view(old).starts_with(seen)) {
    EXPECT_EQ(seen.size() % 512, 0u);
    EXPECT_GE(seen.size(), c.on_disk_at_least);
    EXPECT_TRUE(std::string_view(text).starts_with(seen)) << seen.size() << " bytes on disk";
  }
  close_file(2);
  EXPECT_EQ(dir_.read("OUT.TXT"), text);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextFilesLargeOld,
                         ::testing::Values(LargeOldCase{100000, true, 0}, LargeOldCase{1u << 20, false, 0},
                                           LargeOldCase{40u << 20, false, (40u << 20) - (32u << 20) - (256u << 10)}),
                         [](const ::testing::TestParamInfo<LargeOldCase>& param) {
                           return "Written" + std::to_string(param.param.written);
                         });

TEST_F(TextFiles, EndingWhileBlocksWaitForTheCutWritesThem) {
  dir_.write("OUT.TXT", std::string(6u << 20, 'o'));
  dir_.write("LEER.TXT", "");
  open_output(2, "OUT.TXT");
  std::string text(3u << 20, 'n');
  write_text(2, text);
  open_input(1, "LEER.TXT");
  EXPECT_EQ(code_of([] { read_line(1); }), 62);
  EXPECT_EQ(dir_.read("OUT.TXT"), text);
}

TEST_F(TextFiles, NewFileIsSpelledUpperCaseWithModeLessUmask) {
  mode_t old = ::umask(027);
  open_output(2, "neu.txt");
  close_file(2);
  ::umask(old);
  ASSERT_TRUE(dir_.exists("NEU.TXT"));
  EXPECT_FALSE(dir_.exists("neu.txt"));
  struct stat st {};
  ASSERT_EQ(::stat(dir_.file("NEU.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_size, 0);
}

TEST_F(TextFiles, EndOfTheRunWritesWaitingBytes) {
  open_output(2, "OUT.TXT");
  write_line(2, "wartend");
  dir_.write("LEER.TXT", "");
  open_input(1, "LEER.TXT");
  EXPECT_EQ(code_of([] { read_line(1); }), 62);
  EXPECT_EQ(dir_.read("OUT.TXT"), "wartend\r\n");
}

TEST_F(TextFiles, RunEndingRightAfterOpenOutputLeavesTheFileEmpty) {
  dir_.write("KRENVATO.LOG", "alter Inhalt\r\n");
  dir_.write("PUSALIDE.LOG", "");
  open_input(1, "PUSALIDE.LOG");
  open_output(2, "KRENVATO.LOG");
  EXPECT_EQ(code_of([] { read_line(1); }), 62);
  EXPECT_EQ(dir_.read("KRENVATO.LOG"), "");
}

TEST_F(TextFiles, OpenInputOfAFileOpenForOutputReadsWhatIsOnDisk) {
  dir_.write("A.TXT", "alt\r\n");
  open_output(2, "A.TXT");
  write_line(2, "neu");
  open_input(1, "a.txt");
  EXPECT_EQ(read_all(1), std::vector<std::string>{"alt"});
}

// ---- Open and close rules ----

TEST_F(TextFiles, NumberOutsideTheRangeIs52) {
  dir_.write("A.TXT", "a\r\n");
  EXPECT_EQ(code_of([] { open_input(0, "A.TXT"); }), 52);
  EXPECT_EQ(code_of([] { open_input(256, "A.TXT"); }), 52);
  EXPECT_EQ(code_of([] { open_output(-1, "B.TXT"); }), 52);
  EXPECT_EQ(code_of([] { open_output(1000, "B.TXT"); }), 52);
  EXPECT_FALSE(dir_.exists("B.TXT"));
  open_input(255, "A.TXT");
  EXPECT_EQ(read_line(255), "a");
}

TEST_F(TextFiles, NumberNotOpenIs52) {
  EXPECT_EQ(code_of([] { read_line(1); }), 52);
  EXPECT_EQ(code_of([] { at_end(7); }), 52);
  EXPECT_EQ(code_of([] { write_text(2, "x"); }), 52);
  EXPECT_EQ(code_of([] { write_line(300, "x"); }), 52);
}

TEST_F(TextFiles, WrongModeIs54And62) {
  dir_.write("IN.TXT", "a\r\n");
  open_input(1, "IN.TXT");
  open_output(2, "OUT.TXT");
  EXPECT_EQ(code_of([] { at_end(2); }), 54);
  open_output(2, "OUT.TXT");
  EXPECT_EQ(code_of([] { read_line(2); }), 62);
  open_input(1, "IN.TXT");
  EXPECT_EQ(code_of([] { write_text(1, "x"); }), 54);
  open_input(1, "IN.TXT");
  EXPECT_EQ(code_of([] { write_line(1, "x"); }), 54);
  EXPECT_EQ(dir_.read("IN.TXT"), "a\r\n");
}

TEST_F(TextFiles, OpeningAnOpenNumberIs55) {
  dir_.write("A.TXT", "a\r\n");
  dir_.write("B.TXT", "b\r\n");
  open_input(1, "A.TXT");
  EXPECT_EQ(code_of([] { open_input(1, "B.TXT"); }), 55);
  open_output(2, "C.TXT");
  EXPECT_EQ(code_of([] { open_output(2, "B.TXT"); }), 55);
  EXPECT_EQ(dir_.read("B.TXT"), "b\r\n");
}

// open_output of a file that is open under another number, reached by each
// of the ways a name can lead to it: nothing is cut, the other stays usable.
struct SameFileCase {
  const char* name;
  const char* output_name;
  std::function<void(const test_support::ScratchDir&)> make_name;
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class TextFilesSameFile : public TextFiles, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(TextFilesSameFile, OpenOutputIs55AndTheFileIsUntouched) {
  dir_.write("PUSALIDE.LOG", "Datei: A\r\n");
  GetParam().make_name(dir_);
  open_input(1, "PUSALIDE.LOG");
  EXPECT_EQ(code_of([&] { open_output(2, GetParam().output_name); }), 55);
  EXPECT_EQ(dir_.read("PUSALIDE.LOG"), "Datei: A\r\n");
  // The failed open left number 2 closed.
  open_output(2, "OTHER.TXT");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TextFilesSameFile,
    ::testing::Values(SameFileCase{"SameName", "PUSALIDE.LOG", [](const test_support::ScratchDir&) {}},
                      SameFileCase{"OtherCase", "pusalide.log", [](const test_support::ScratchDir&) {}},
                      SameFileCase{"Symlink", "KRENVATO.LOG",
                                   [](const test_support::ScratchDir& d) {
                                     ASSERT_EQ(::symlink("PUSALIDE.LOG", d.file("KRENVATO.LOG").c_str()), 0);
                                   }},
                      SameFileCase{"HardLink", "KRENVATO.LOG",
                                   [](const test_support::ScratchDir& d) {
                                     ASSERT_EQ(::link(d.file("PUSALIDE.LOG").c_str(), d.file("KRENVATO.LOG").c_str()), 0);
                                   }},
                      SameFileCase{"DotSlash", "./pusalide.log", [](const test_support::ScratchDir&) {}}),
    [](const ::testing::TestParamInfo<SameFileCase>& param) { return std::string(param.param.name); });

TEST_F(TextFiles, OpenOutputOfAFileOpenForOutputElsewhereIs55) {
  open_output(2, "OUT.TXT");
  write_line(2, "erste");
  EXPECT_EQ(code_of([] { open_output(4, "out.txt"); }), 55);
  EXPECT_EQ(dir_.read("OUT.TXT"), "erste\r\n");
}

TEST_F(TextFiles, CloseOfANumberNotOpenDoesNothing) {
  close_file(3);
  close_file(4);
  close_file(0);
  close_file(999);
  open_output(2, "OUT.TXT");
  close_file(2);
  close_file(2);
  close_all();
  close_all();
  EXPECT_EQ(current_code(), 0);
}

TEST_F(TextFiles, ClosedNumberOpensAgainForTheOtherMode) {
  open_output(1, "A.TXT");
  write_line(1, "eins");
  close_file(1);
  open_input(1, "A.TXT");
  EXPECT_EQ(read_all(1), std::vector<std::string>{"eins"});
  close_file(1);
  open_output(1, "A.TXT");
  close_file(1);
  EXPECT_EQ(dir_.read("A.TXT"), "");
}

TEST_F(TextFiles, CloseAllClosesEveryNumber) {
  open_output(1, "A.TXT");
  open_output(200, "B.TXT");
  write_line(1, "a");
  write_line(200, "b");
  close_all();
  EXPECT_EQ(dir_.read("A.TXT"), "a\r\n");
  EXPECT_EQ(dir_.read("B.TXT"), "b\r\n");
  open_input(1, "A.TXT");
  open_input(200, "B.TXT");
}

// ---- Counting lines ----

// Lines written by write_line, each told to a tally as the name scan tells
// it: a tally that calls its lines plain must give the count that reading
// the file gives; for lines that read back otherwise it must not be plain.
struct TallyCase {
  const char* name;
  std::vector<std::string> lines;
  bool plain;
};
void PrintTo(const TallyCase& c, std::ostream* os) { *os << c.name; }

class TextFilesTally : public TextFiles, public ::testing::WithParamInterface<TallyCase> {};

TEST_P(TextFilesTally, PlainTallyCountsAsReadingDoes) {
  services::WrittenLines written;
  open_output(2, "LISTE.LOG");
  for (const std::string& line : GetParam().lines) {
    write_line(2, line);
    written.add(line);
  }
  close_all();
  EXPECT_EQ(written.plain, GetParam().plain);
  EXPECT_EQ(written.lines, GetParam().lines.size());
  EXPECT_EQ(written.bytes, static_cast<std::uint64_t>(size_on_disk("LISTE.LOG")));
  const std::uint64_t read = services::count_lines("LISTE.LOG");
  EXPECT_EQ(services::count_lines("LISTE.LOG", written), read);
  if (written.plain) {
    EXPECT_EQ(read, written.lines);
  }
}

std::string long_line(std::size_t bytes) { return std::string(bytes, 'x'); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFilesTally,
    ::testing::Values(
        TallyCase{"None", {}, true},
        TallyCase{"Names", {"B", "A", "B"}, true},
        TallyCase{"EmptyNames", {"", "A", ""}, true},
        TallyCase{"BlanksTabsAndHighBytes", {"M\x81ller Datei.txt", "a\tb", "\x1B\x7F\xFF"}, true},
        TallyCase{"TabsAndEscapesInLongNames", {"Spalte\t1\tund\t2", "\x1B[0m farbig"}, true},
        TallyCase{"LongestText", {long_line(services::kMaxTextLength), "A"}, true},
        // A line feed keeps the CR of the line end inside the line.
        TallyCase{"LineFeedAtTheEnd", {"A\n", "B", "C"}, false},
        TallyCase{"LineFeedInside", {"A\nB", "C"}, false},
        TallyCase{"CarriageReturnInside", {"A\rB", "C"}, false},
        TallyCase{"ZeroByte", {"A\0B"_b, "C"}, false},
        // Where a look at eight bytes at a time could miss a byte.
        TallyCase{"EndOfDataByteFirstOfNine", {"\x1A" "ABCDEFGH", "C"}, false},
        TallyCase{"CarriageReturnNinthOfTen", {"ABCDEFGH\rI", "J"}, false},
        TallyCase{"ZeroByteLastOfSixteen", {"ABCDEFGHIJKLMNO\0"_b, "P"}, false},
        TallyCase{"LineFeedLastOfSeventeen", {"ABCDEFGHIJKLMNOP\n", "Q"}, false},
        TallyCase{"EndOfDataByte", {"A", "B\x1A", "C"}, false},
        TallyCase{"LongerThanTheLongestText", {long_line(services::kMaxTextLength + 1), "A"}, false}),
    [](const ::testing::TestParamInfo<TallyCase>& p) { return std::string(p.param.name); });

TEST_F(TextFiles, TallyOfAFileChangedSinceIsNotTaken) {
  services::WrittenLines written;
  open_output(2, "LISTE.LOG");
  for (const char* line : {"A", "B"}) {
    write_line(2, line);
    written.add(line);
  }
  close_all();
  std::string grown = dir_.read("LISTE.LOG");
  grown.append("C\r\n");
  dir_.write("LISTE.LOG", grown);
  EXPECT_EQ(services::count_lines("LISTE.LOG", written), 3u);
  dir_.write("LISTE.LOG", "A\r\n");
  EXPECT_EQ(services::count_lines("LISTE.LOG", written), 1u);
}

TEST_F(TextFiles, TallyOfADeviceInTheFilesPlaceIsNotTaken) {
  // Lines written to the null device read back as none.
  ASSERT_EQ(::symlink("/dev/null", dir_.file("LISTE.LOG").c_str()), 0);
  services::WrittenLines written;
  open_output(2, "LISTE.LOG");
  write_line(2, "A");
  written.add("A");
  close_all();
  EXPECT_EQ(services::count_lines("LISTE.LOG", written), 0u);
}

TEST_F(TextFiles, CountingWithATallyOpensAsCountingDoes) {
  services::WrittenLines written;
  EXPECT_EQ(code_of([] { services::count_lines("FEHLT.LOG"); }), 53);
  EXPECT_EQ(code_of([&] { services::count_lines("FEHLT.LOG", written); }), 53);
  EXPECT_EQ(code_of([&] { services::count_lines("KEIN/FEHLT.LOG", written); }), 76);
}

// ---- Refused opens ----

TEST_F(TextFiles, MissingFileIs53AndLeavesTheNumberClosed) {
  EXPECT_EQ(code_of([] { open_input(1, "FEHLT.LOG"); }), 53);
  dir_.write("DA.LOG", "da\r\n");
  open_input(1, "DA.LOG");
  EXPECT_EQ(read_line(1), "da");
}

TEST_F(TextFiles, MissingDirectoryIs76) {
  EXPECT_EQ(code_of([] { open_input(1, "KEIN/A.TXT"); }), 76);
  EXPECT_EQ(code_of([] { open_output(2, "KEIN/A.TXT"); }), 76);
  dir_.write("DATEI", "");
  EXPECT_EQ(code_of([] { open_input(1, "DATEI/A.TXT"); }), 76);
  EXPECT_EQ(code_of([] { open_output(2, "DATEI/A.TXT"); }), 76);
}

TEST_F(TextFiles, DirectoryInTheFilesPlaceIs75) {
  ASSERT_EQ(::mkdir(dir_.file("KRENVATO.LOG").c_str(), 0777), 0);
  EXPECT_EQ(code_of([] { open_input(1, "KRENVATO.LOG"); }), 75);
  EXPECT_EQ(code_of([] { open_output(2, "KRENVATO.LOG"); }), 75);
}

TEST_F(TextFiles, FileHeldByARunningProgramIs70) {
  // Writing to the program file of a running process is refused (ETXTBSY).
  std::string program = dir_.file("WARTEN");
  test_support::write_file(program, test_support::read_file("/bin/sleep"));
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(program.c_str(), "WARTEN", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::usleep(200000);
  int code = code_of([] { open_output(2, "WARTEN"); });
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  if (code == 0) GTEST_SKIP() << "this kernel lets a running program file be opened for writing";
  EXPECT_EQ(code, 70);
}

// ---- Failures in a child process: another user, limits, own mounts ----

struct Child {
  std::optional<uid_t> as_user;
  std::optional<rlim_t> file_size_limit;
  // Runs first, as root; false means the test cannot run here.
  std::function<bool()> prepare;
  // The service calls; the child's status is the code they end the run with.
  std::function<void()> body;
  // Runs after the ending in the child, e.g. to copy what only the child
  // sees to the parent's scratch directory.
  std::function<void()> after;
  // Where the child's standard output (the report) goes; empty: unchanged.
  std::string stdout_path;
};

constexpr int kChildCannotPrepare = 200;

int run_child(const Child& c) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (c.prepare && !c.prepare()) ::_exit(kChildCannotPrepare);
    if (c.file_size_limit) {
      rlimit rl{*c.file_size_limit, *c.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(kChildCannotPrepare);
    }
    platform::ignore_write_signals();
    if (!c.stdout_path.empty()) {
      int fd = ::open(c.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(kChildCannotPrepare);
    }
    if (c.as_user && (::setgid(*c.as_user) != 0 || ::setuid(*c.as_user) != 0)) ::_exit(kChildCannotPrepare);
    int code = code_of(c.body);
    if (c.after) c.after();
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TextFilesAsUser : public TextFiles {
 protected:
  void SetUp() override {
    TextFiles::SetUp();
    user_ = test_support::unprivileged_user_if_root();
    if (!user_) GTEST_SKIP() << "not root: cannot switch to an unprivileged user";
  }
  int as_user(std::function<void()> body) {
    Child c;
    c.as_user = user_;
    c.body = std::move(body);
    return run_child(c);
  }
  std::optional<uid_t> user_;
};

TEST_F(TextFilesAsUser, ReadOnlyFileForOutputIs75AndStaysAsItWas) {
  dir_.write("KRENVATO.LOG", "schreibgeschützt\r\n");
  ASSERT_EQ(::chmod(dir_.file("KRENVATO.LOG").c_str(), 0444), 0);
  EXPECT_EQ(as_user([] { open_output(2, "KRENVATO.LOG"); }), 75);
  EXPECT_EQ(dir_.read("KRENVATO.LOG"), "schreibgeschützt\r\n");
}

TEST_F(TextFilesAsUser, UnreadableFileForInputIs75) {
  dir_.write("PUSALIDE.LOG", "geheim\r\n");
  ASSERT_EQ(::chmod(dir_.file("PUSALIDE.LOG").c_str(), 0200), 0);
  EXPECT_EQ(as_user([] { open_input(1, "PUSALIDE.LOG"); }), 75);
}

TEST_F(TextFilesAsUser, CreationRefusedIs75AndCreatesNothing) {
  ASSERT_EQ(::mkdir(dir_.file("ZU").c_str(), 0555), 0);
  EXPECT_EQ(as_user([] { open_output(2, "ZU/NEU.TXT"); }), 75);
  EXPECT_FALSE(dir_.exists("ZU/NEU.TXT"));
}

TEST_F(TextFilesAsUser, FileCreatedButNotWritableStaysEmpty) {
  // With umask 0222 the new file is read-only to its creator: created, then
  // refused when it is opened for writing.
  EXPECT_EQ(as_user([] {
              ::umask(0222);
              open_output(2, "NEU.TXT");
            }),
            75);
  ASSERT_TRUE(dir_.exists("NEU.TXT"));
  EXPECT_EQ(size_on_disk("NEU.TXT"), 0);
}

TEST_F(TextFiles, FullMediumIs61AndTheBytesWrittenBeforeStay) {
  // A file-size limit of 1000 bytes: the first block goes out whole, the
  // second only in part.
  std::string text;
  for (int i = 0; i < 3000; ++i) text.push_back(static_cast<char>('A' + i % 23));
  Child c;
  c.file_size_limit = 1000;
  c.body = [&] {
    open_output(2, "VOLL.TXT");
    write_text(2, text);
  };
  c.stdout_path = dir_.file("report");
  EXPECT_EQ(run_child(c), 61);
  EXPECT_EQ(dir_.read("VOLL.TXT"), text.substr(0, 1000));
  // The failed file left the table before the report: the close at the end
  // of the run did not meet it and report it again.
  std::string report = dir_.read("report");
  EXPECT_EQ(report.find("voll"), report.rfind("voll")) << report;
  EXPECT_NE(report.find("Diskette/Festplatte voll"), std::string::npos) << report;
}

TEST_F(TextFiles, FullMediumAtCloseIs61) {
  Child c;
  c.file_size_limit = 10;
  c.body = [] {
    open_output(2, "VOLL.TXT");
    write_line(2, "zwanzig Bytes lang");
    close_file(2);
  };
  EXPECT_EQ(run_child(c), 61);
  EXPECT_EQ(dir_.read("VOLL.TXT"), "zwanzig By");
}

// Counts the occurrences of text in s.
std::size_t occurrences(const std::string& s, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
}

TEST_F(TextFiles, FailuresWhileTheEndingClosesAreEachReportedOnce) {
  // The run ends with 62; closing the two files then fails twice with 61
  // (their last blocks pass the file-size limit of 600 bytes, which the
  // captured report stays below). Each failed file leaves the table, so the
  // ending reaches the exit.
  dir_.write("LEER.TXT", "");
  const std::string line(1000, 'w');
  Child c;
  c.file_size_limit = 600;
  c.stdout_path = dir_.file("report");
  c.body = [&] {
    open_output(2, "A.TXT");
    write_line(2, line);
    open_output(3, "B.TXT");
    write_line(3, line);
    open_input(1, "LEER.TXT");
    read_line(1);
  };
  EXPECT_EQ(run_child(c), 61);
  std::string report = dir_.read("report");
  EXPECT_EQ(occurrences(report, "Eingabe nach Dateiende"), 1u) << report;
  EXPECT_EQ(occurrences(report, "Diskette/Festplatte voll"), 2u) << report;
  EXPECT_EQ(dir_.read("A.TXT"), line.substr(0, 600));
  EXPECT_EQ(dir_.read("B.TXT"), line.substr(0, 600));
}

// A private mount of a small tmpfs over a subdirectory; the parent never
// sees it, so the child copies what the test needs out to the scratch dir.
bool mount_private_tmpfs(const std::string& where, const char* size) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return ::mount("tmpfs", where.c_str(), "tmpfs", 0, size) == 0;
}

TEST_F(TextFiles, ReadOnlyFileSystemIs70AndNothingChanges) {
  ASSERT_EQ(::mkdir(dir_.file("RO").c_str(), 0777), 0);
  std::string ro = dir_.file("RO");
  std::string seen = dir_.file("seen");
  auto attempt = [&](std::function<void()> body) {
    Child c;
    c.prepare = [&] {
      if (!mount_private_tmpfs(ro, "size=64k")) return false;
      test_support::write_file(ro + "/ALT.TXT", "alt\r\n");
      return ::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    };
    c.body = std::move(body);
    c.after = [&] {
      test_support::write_file(seen, test_support::read_file(ro + "/ALT.TXT") +
                                         (::access((ro + "/NEU.TXT").c_str(), F_OK) == 0 ? "+neu" : ""));
    };
    return run_child(c);
  };
  int existing = attempt([] { open_output(2, "RO/ALT.TXT"); });
  if (existing == kChildCannotPrepare) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(existing, 70);
  EXPECT_EQ(test_support::read_file(seen), "alt\r\n");
  EXPECT_EQ(attempt([] { open_output(2, "RO/NEU.TXT"); }), 70);
  EXPECT_EQ(test_support::read_file(seen), "alt\r\n");
  EXPECT_EQ(attempt([] {
              open_input(1, "RO/ALT.TXT");
              if (read_line(1) != "alt") ::_exit(98);
            }),
            0);
}

TEST_F(TextFiles, FullFileSystemIs61AndTheBytesWrittenBeforeStay) {
  ASSERT_EQ(::mkdir(dir_.file("KLEIN").c_str(), 0777), 0);
  std::string small = dir_.file("KLEIN");
  std::string seen = dir_.file("seen");
  std::string text(40000, 'v');
  Child c;
  c.prepare = [&] { return mount_private_tmpfs(small, "size=16k"); };
  c.body = [&] {
    open_output(2, "KLEIN/VOLL.TXT");
    write_text(2, text);
  };
  c.after = [&] { test_support::write_file(seen, test_support::read_file(small + "/VOLL.TXT")); };
  int code = run_child(c);
  if (code == kChildCannotPrepare) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(code, 61);
  std::string kept = test_support::read_file(seen);
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), text.size());
  EXPECT_EQ(kept, text.substr(0, kept.size()));
}

// A file system that another writer fills while the file is far from its
// limits: the block the writer thread could not write is reported as a full
// medium once the file is seen near its limit, before a byte more goes to
// it, and stays reported although the room comes back right after; nothing
// goes to the file behind it.
TEST_F(TextFiles, BlockTheWriterCouldNotWriteIsReportedLater) {
  ASSERT_EQ(::mkdir(dir_.file("KLEIN").c_str(), 0777), 0);
  std::string small = dir_.file("KLEIN");
  std::string seen = dir_.file("seen");
  constexpr std::size_t kLargeBlock = 256 * 1024;
  std::string text;
  for (std::size_t i = 0; i < 4 * kLargeBlock + 1; ++i) text.push_back(static_cast<char>('a' + i % 26));
  Child c;
  c.prepare = [&] { return mount_private_tmpfs(small, "size=8m"); };
  c.body = [&] {
    open_output(2, "KLEIN/VOLL.TXT");
    write_text(2, std::string_view(text).substr(0, 3 * kLargeBlock + 100));
    // Another writer takes the rest of the room.
    int filler = ::open((small + "/FUELLE").c_str(), O_WRONLY | O_CREAT, 0666);
    std::string chunk(64 * 1024, 'f');
    while (::write(filler, chunk.data(), chunk.size()) > 0) {
    }
    ::close(filler);
    write_text(2, std::string_view(text).substr(3 * kLargeBlock + 100));
    ::unlink((small + "/FUELLE").c_str());
    close_file(2);
  };
  c.after = [&] { test_support::write_file(seen, test_support::read_file(small + "/VOLL.TXT")); };
  int code = run_child(c);
  if (code == kChildCannotPrepare) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(code, 61);
  std::string kept = test_support::read_file(seen);
  EXPECT_LE(kept.size(), 3 * kLargeBlock);
  EXPECT_TRUE(kept == text.substr(0, kept.size())) << "not a prefix of the bytes written";
}

}  // namespace
