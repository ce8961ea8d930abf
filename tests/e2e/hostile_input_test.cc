// End-to-end: whole runs of the built tool on input that a log writer, a
// user or a shared directory can hand it: every byte value in names and
// bodies, lines at and beyond the longest text, entry names that look like
// count lines, very many entries of one name, special files and links in
// place of the log and the tool's own files, and odd command lines. Each run
// must end with the correct result or a clear report, never a crash, a hang
// or a silently wrong file, and the input log is unchanged after every run.
//
// Where the expected files follow from the reading rules and the three
// phases, they are computed by a small reference below, written
// independently of the product code: a byte-at-a-time line reader, the name
// list, a plain sort, the runs of equal names and the count file streamed
// through once per entry.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::RunOptions;
using test_support::RunResult;
using test_support::ScratchDir;

constexpr int kLongest = 32767;  // bytes in the longest line the tool takes

std::string lines(const std::vector<std::string>& ls) {
  std::string out;
  for (const std::string& l : ls) out += l + "\r\n";
  return out;
}

std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

std::optional<std::string> read_if_there(const ScratchDir& dir, const std::string& name) {
  if (!dir.exists(name)) return std::nullopt;
  return dir.read(name);
}

RunResult run_tool(const ScratchDir& dir, std::vector<std::string> args = {}) {
  RunOptions o;
  o.args = std::move(args);
  o.cwd = dir.path();
  o.timeout_seconds = 30;  // only to catch a hang
  return test_support::run_program(test_support::krenvato_exe(), o);
}

// ---- The reference ----

// The reading rules, one byte at a time: CR (with an optional LF after it)
// ends a line, a lone LF stays inside it and lets a CR right after it stay
// too, NUL is dropped, 1Ah ends the data, a last line needs no line end.
std::vector<std::string> read_lines(std::string_view bytes) {
  std::vector<std::string> out;
  std::size_t i = 0;
  auto more = [&] { return i < bytes.size() && bytes[i] != '\x1a'; };
  while (more()) {
    std::string line;
    bool after_line_feed = false;
    while (more()) {
      char b = bytes[i++];
      if (b == '\0') {
        after_line_feed = false;
      } else if (b == '\n') {
        line += b;
        after_line_feed = true;
      } else if (b == '\r' && !after_line_feed) {
        if (more() && bytes[i] == '\n') ++i;
        break;
      } else {
        line += b;
        after_line_feed = false;
      }
    }
    out.push_back(line);
  }
  return out;
}

// The count after " =" for the texts this reference knows: blanks, tabs and
// line feeds before it, a sign, digits with blanks, tabs, line feeds and
// carriage returns among them, and anything but a decimal point, an
// exponent or a type mark after it. nullopt for anything else, so a case
// that needs more of the number rules fails loudly instead of guessing.
std::optional<long> read_count(std::string_view t) {
  if (t.size() > 255) return std::nullopt;
  auto skipped = [](char c, bool inside) { return c == ' ' || c == '\t' || c == '\n' || (inside && c == '\r'); };
  std::size_t i = 0;
  while (i < t.size() && skipped(t[i], false)) ++i;
  if (i < t.size() && t[i] == '&') return std::nullopt;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  long value = 0;
  int digits = 0;
  for (; i < t.size(); ++i) {
    if (skipped(t[i], true)) continue;
    if (t[i] < '0' || t[i] > '9') break;
    if (++digits > 9) return std::nullopt;
    value = value * 10 + (t[i] - '0');
  }
  if (i < t.size() && std::string_view(".eEdD%&").find(t[i]) != std::string_view::npos) return std::nullopt;
  return negative ? -value : value;
}

struct Outcome {
  int status = 0;
  std::string console;  // after the banner and the keep-limit lines
  std::string shrunken_log;
  std::string updated_counts;  // KRENVATO.TMP
  std::string counts;          // KRENVATO.ANZ
  bool understood = true;      // false: a count the reference cannot read
};

std::string field(long n) { return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " "; }

// A whole run with a whole-number keep limit of at least 1.
Outcome reference_run(const std::string& log, long keep) {
  Outcome o;
  std::vector<std::string> log_lines = read_lines(log);
  const std::string prefix = "Datei: ";
  auto is_marker = [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; };

  // Name scan: every marker line, the first line included.
  std::vector<std::string> names;
  for (const std::string& l : log_lines)
    if (is_marker(l)) names.push_back(l.substr(prefix.size()));
  for (const std::string& n : names) o.console += n + " ";

  // Name count: the sort reads the name list back and writes its lines in
  // order (std::string orders bytes as unsigned char, a prefix first, as
  // the sort does); the sorted list, read back in turn, gives one line per
  // run of equal names, and an empty list gives " =1". A line that ends in
  // LF takes the line end written after it, so reading back may change it.
  std::vector<std::string> sorted = read_lines(lines(names));
  std::sort(sorted.begin(), sorted.end());
  o.updated_counts = lines(sorted);
  std::vector<std::string> counted = read_lines(o.updated_counts);
  for (std::size_t i = 0; i < counted.size();) {
    std::size_t j = i;
    while (j < counted.size() && counted[j] == counted[i]) ++j;
    o.counts += counted[i] + " =" + std::to_string(j - i) + "\r\n";
    i = j;
  }
  if (counted.empty()) o.counts = " =1\r\n";

  // Log shrink.
  if (log_lines.empty()) {
    o.status = 62;
    return o;
  }
  const std::string separator = log_lines[0];
  std::vector<std::string> out;
  bool skip = false;
  bool started = false;
  for (std::size_t k = 1; k < log_lines.size(); ++k) {
    const std::string& l = log_lines[k];
    if (l == separator) continue;
    if (!is_marker(l)) {
      if (!skip) out.push_back(l);
      continue;
    }
    std::string name = l.substr(prefix.size());
    o.console += name + " ";
    if (started) o.counts = o.updated_counts;
    started = true;
    std::vector<std::string> updated;
    for (const std::string& c : read_lines(o.counts)) {
      std::size_t at = c.find(" =");
      if (at == std::string::npos) continue;
      if (c.compare(0, at, name) != 0 || at != name.size()) {
        updated.push_back(c);
        continue;
      }
      std::optional<long> remaining = read_count(std::string_view(c).substr(at + 2));
      if (!remaining) {
        o.understood = false;
        return o;
      }
      o.console += "gefunden, hat" + field(*remaining) + "Eintrag/e, max." + field(keep) + "Eintrag/e, ";
      skip = *remaining > keep;
      if (skip) {
        o.console += "nicht protokolliert.\r\n";
      } else {
        out.push_back(separator);
        out.push_back(l);
        o.console += "protokolliert.\r\n";
      }
      updated.push_back(c.substr(0, at + 2) + std::to_string(*remaining - 1));
    }
    o.updated_counts = lines(updated);
  }
  o.shrunken_log = lines(out);
  return o;
}

// The console without line ends: where the console breaks a line is not
// the point here, and a CR or LF inside a name is shown as a line end.
std::string without_line_ends(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
  return s;
}

// The run's console after the banner (and keep-limit lines) is `expected`,
// followed by the report of `status` when that is not 0.
void expect_console(const RunResult& r, const std::string& before, const std::string& expected, int status) {
  std::string got = without_line_ends(r.out);
  std::string want = without_line_ends(e2e::banner() + before + expected);
  if (status == 0) {
    EXPECT_EQ(got, want);
    return;
  }
  want += without_line_ends(e2e::report_prefix(static_cast<messages::Code>(status)));
  ASSERT_EQ(got.substr(0, want.size()), want);
  EXPECT_TRUE(std::regex_match(got.substr(want.size()), std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << got;
}

// Runs the tool on log and compares everything with the reference.
void expect_as_reference(const std::string& log, long keep) {
  Outcome want = reference_run(log, keep);
  ASSERT_TRUE(want.understood) << "the reference cannot read a count of this case";
  ScratchDir dir;
  dir.write("PUSALIDE.LOG", log);
  std::vector<std::string> args;
  std::string limit_line;
  if (keep != 1) {
    args.push_back(std::to_string(keep));
    limit_line = "Anzahl Logs" + field(keep) + "\r\n";
  }
  RunResult r = run_tool(dir, args);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, want.status);
  expect_console(r, limit_line, want.console, want.status);
  EXPECT_EQ(read_if_there(dir, "KRENVATO.LOG"), want.shrunken_log);
  EXPECT_EQ(read_if_there(dir, "KRENVATO.TMP"), want.updated_counts);
  EXPECT_EQ(read_if_there(dir, "KRENVATO.ANZ"), want.counts);
  EXPECT_EQ(dir.read("PUSALIDE.LOG"), log);
}

TEST(HostileReference, FollowsTheReadingRules) {
  // The reference itself, on the worked examples of the reading rules.
  using V = std::vector<std::string>;
  EXPECT_EQ(read_lines("abc\r\ndef"), (V{"abc", "def"}));
  EXPECT_EQ(read_lines("abc\ndef\r\n"), (V{"abc\ndef"}));
  EXPECT_EQ(read_lines("abc\rdef\r\n"), (V{"abc", "def"}));
  EXPECT_EQ(read_lines("a\n\rb\r\n"), (V{"a\n\rb"}));
  EXPECT_EQ(read_lines("a\r\r\n"), (V{"a", ""}));
  EXPECT_EQ(read_lines("abc\x1a" "def\r\n"), (V{"abc"}));
  EXPECT_EQ(read_lines(std::string("a\0b", 3)), (V{"ab"}));
  EXPECT_EQ(read_count("2 old"), 2);
  EXPECT_EQ(read_count(" 1 2 =1"), 12);
  EXPECT_EQ(read_count(" =1"), 0);
  EXPECT_EQ(read_count("1e39"), std::nullopt);
}

// ---- Every byte value ----

struct ByteCase {
  const char* name;
  std::string log;
  long keep = 1;
};

void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

const std::string kSep = "==== Sicherung \xcd\xcd ====";

// Each entry name holds one byte value between two letters; every name
// comes twice. A CR cuts the marker line (the name is "n", the rest a body
// line), a LF stays in the name, NUL vanishes from it. 1Ah ends the data, so
// it stands only at the end, with an entry behind it that is never read.
std::string byte_in_every_name() {
  std::string log;
  for (int round = 0; round < 2; ++round)
    for (int b = 0; b < 256; ++b) {
      if (b == 0x1a) continue;
      log += kSep + "\r\nDatei: n" + byte(b) + "x\r\nKoerper " + std::to_string(round) + "\r\n";
    }
  return log + "\x1a" + kSep + "\r\nDatei: NACH DEM ENDE\r\n";
}

// Bodies with every byte value, alone, doubled and right after a lone LF
// (where a CR stays in the line and NUL ends the after-LF state).
std::string every_byte_in_bodies() {
  std::string log = kSep + "\r\nVorspann \x01\x02\x7f\xff\r\n";
  for (int b = 0; b < 256; ++b) {
    if (b == 0x1a) continue;
    log += kSep + "\r\nDatei: " + (b % 2 == 0 ? "GERADE" : "UNGERADE") + "\r\n";
    log += std::string("b") + byte(b) + "|" + byte(b) + byte(b) + "|\n" + byte(b) + "|\r\n";
    log += std::string("\n") + byte(b) + "Datei: IM KOERPER\r\n";
  }
  return log;
}

std::vector<ByteCase> byte_cases() {
  const std::string S = kSep + "\r\n";
  std::vector<ByteCase> c;
  c.push_back({"ByteInEveryName", byte_in_every_name()});
  c.push_back({"ByteInEveryNameKeepTwo", byte_in_every_name(), 2});
  c.push_back({"EveryByteInBodies", every_byte_in_bodies()});
  c.push_back({"EveryByteInBodiesKeepAll", every_byte_in_bodies(), 200});
  // Zero bytes vanish before any test: a marker, a separator and a name
  // that are only one after the NUL is gone.
  c.push_back({"ZeroBytesVanishBeforeTheTests",
               S + std::string("Da\0tei: A\r\nx\r\n", 14) + kSep + std::string("\0\r\n", 3) +
                   std::string("Datei: A\0\r\ny\r\n", 14) + std::string("\0\0\0\r\n", 5)});
  c.push_back({"OnlyZeroBytes", std::string("\0\0\0", 3)});
  // Bare LF line ends: the whole log is its first line, the separator.
  c.push_back({"LineFeedLineEnds", "S\nDatei: A\nx\nDatei: A\ny\n"});
  c.push_back({"CarriageReturnLineEnds", "S\rDatei: A\rx\rS\rDatei: A\ry\r"});
  // A name that ends in a LF swallows the CR LF of its own marker line and
  // the lines after it; in the name list the names run together.
  c.push_back({"NameEndingInLineFeed", S + std::string("Datei: A\n\0\r\nx\r\n", 15) + S +
                                           std::string("Datei: A\n\0\r\ny\r\n", 15) + S + "Datei: B\r\nz\r\n"});
  // The last name ends in LF: the sort reads its CR LF into it, and the
  // count phase the sort's CR LF as well.
  c.push_back({"LastNameEndingInLineFeed",
               S + "Datei: A\r\nx\r\n" + S + "Datei: A\r\ny\r\n" + S + std::string("Datei: B\n\0\r\nz\r\n", 15)});
  c.push_back({"LineFeedAndCarriageReturnInAName", S + "Datei: A\n\rB\r\nx\r\n" + S + "Datei: A\n\rB\r\ny\r\n"});
  c.push_back({"EndOfDataInsideALine", S + "Datei: A\r\nab\x1a" "cd\r\n" + S + "Datei: B\r\n"});
  c.push_back({"EndOfDataFirst", "\x1a" + S + "Datei: A\r\n"});
  c.push_back({"SeparatorWithLineFeedAndHighBytes",
               "\xcd\n\xcd\xff\r\nDatei: A\r\n\xcd\n\xcd\xff\r\nx\r\n\xcd\n\xcd\xff\r\nDatei: A\r\ny\r\n"});
  return c;
}

class EveryByte : public ::testing::TestWithParam<ByteCase> {};

TEST_P(EveryByte, RunEqualsTheReadingRules) { expect_as_reference(GetParam().log, GetParam().keep); }

INSTANTIATE_TEST_SUITE_P(Logs, EveryByte, ::testing::ValuesIn(byte_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Lines at and beyond the longest text ----

struct LongCase {
  const char* name;
  std::string log;
  int status = 0;
  std::vector<std::string> names_before = {};  // for code 14: the names shown and listed before the line
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

std::vector<LongCase> long_cases() {
  const std::string S = kSep + "\r\n";
  const std::string name_at_limit(kLongest - 7, 'N');
  std::string with_zero_bytes;  // the limit only once the NULs are gone
  for (int i = 0; i < kLongest; ++i) with_zero_bytes += (i % 4 == 0 ? std::string("\0z", 2) : "z");
  std::string with_line_feeds;  // bare LFs count as bytes of the line
  while (with_line_feeds.size() < static_cast<std::size_t>(kLongest)) with_line_feeds += "Zeile\n";
  with_line_feeds.resize(kLongest);
  std::string unix_log;  // a log written with bare LF line ends, past the limit as a whole
  for (int i = 0; unix_log.size() <= static_cast<std::size_t>(kLongest); ++i)
    unix_log += kSep + "\nDatei: F" + std::to_string(i) + "\nKoerper\n";

  std::vector<LongCase> c;
  c.push_back({"MarkerAtTheLimit", S + "Datei: " + name_at_limit + "\r\nx\r\n" + S + "Datei: " + name_at_limit +
                                       "\r\ny\r\n"});
  c.push_back({"BodyAtTheLimit", S + "Datei: A\r\n" + std::string(kLongest, 'b') + "\r\n" + S + "Datei: A\r\nz\r\n"});
  c.push_back({"SeparatorAtTheLimit", std::string(kLongest, '=') + "\r\nDatei: A\r\nx\r\n"});
  c.push_back({"LastLineAtTheLimitWithoutLineEnd", S + "Datei: A\r\n" + std::string(kLongest, 'b')});
  c.push_back({"AtTheLimitOnceZeroBytesAreDropped", S + "Datei: A\r\n" + with_zero_bytes + "\r\n"});
  c.push_back({"AtTheLimitWithLineFeedsInside", S + "Datei: A\r\n" + with_line_feeds + "\r\n"});
  c.push_back({"BodyOneOver", S + "Datei: A\r\nx\r\n" + S + "Datei: B\r\n" + std::string(kLongest + 1, 'b') +
                                  "\r\n" + S + "Datei: C\r\n",
               14, {"A", "B"}});
  c.push_back({"MarkerOneOver", S + "Datei: A\r\n" + "Datei: " + name_at_limit + "N\r\n", 14, {"A"}});
  c.push_back({"SeparatorOneOver", std::string(kLongest + 1, '=') + "\r\nDatei: A\r\n", 14, {}});
  c.push_back({"LastLineOneOverWithoutLineEnd", S + "Datei: A\r\n" + std::string(kLongest + 1, 'b'), 14, {"A"}});
  c.push_back({"OneOverWithLineFeedsInside", S + "Datei: A\r\n" + with_line_feeds + "\n\r\n", 14, {"A"}});
  c.push_back({"LineFeedLogPastTheLimit", unix_log, 14, {}});
  return c;
}

class LongLines : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongLines, AcceptedUpToTheLimitElseCode14) {
  const LongCase& c = GetParam();
  if (c.status == 0) return expect_as_reference(c.log, 1);
  // Code 14 in the name scan: the names before the line are shown and
  // listed, nothing after it is, and the later phases never ran.
  ScratchDir dir;
  dir.write("PUSALIDE.LOG", c.log);
  dir.write("KRENVATO.LOG", "vom letzten Lauf\r\n");
  RunResult r = run_tool(dir);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 14);
  std::string shown;
  for (const std::string& n : c.names_before) shown += n + " ";
  expect_console(r, "", shown, 14);
  EXPECT_EQ(read_if_there(dir, "KRENVATO.LOG"), lines(c.names_before));
  EXPECT_FALSE(dir.exists("KRENVATO.TMP"));
  EXPECT_FALSE(dir.exists("KRENVATO.ANZ"));
  EXPECT_EQ(dir.read("PUSALIDE.LOG"), c.log);
}

INSTANTIATE_TEST_SUITE_P(Logs, LongLines, ::testing::ValuesIn(long_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// Names that end in LF are each well below the limit, but in the name list
// the CR LF after such a name stays in the line, so the sort reads them as
// one line past the limit: code 14 when the count phase reads it, with the
// name list and the sorted list on disk and the count file empty.
TEST(NameListLines, NamesRunTogetherPastTheLimitAreCode14WhenCounted) {
  std::vector<std::string> names;
  std::string log = kSep + "\r\n";
  for (int i = 0; i < 12; ++i) {
    names.push_back(std::string(4000, static_cast<char>('A' + i)) + "\n");
    log += "Datei: " + names.back() + std::string("\0\r\nKoerper\r\n", 12);
  }
  ScratchDir dir;
  dir.write("PUSALIDE.LOG", log);
  RunResult r = run_tool(dir);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 14);
  std::string shown;
  for (const std::string& n : names) shown += n + " ";
  expect_console(r, "", shown, 14);
  EXPECT_EQ(dir.read("KRENVATO.LOG"), lines(names));
  // The sorted list: the one line the sort read, and its line end.
  std::vector<std::string> read_by_the_sort = read_lines(lines(names));
  ASSERT_EQ(read_by_the_sort.size(), 1u);
  EXPECT_GT(read_by_the_sort[0].size(), static_cast<std::size_t>(kLongest));
  EXPECT_EQ(dir.read("KRENVATO.TMP"), lines(read_by_the_sort));
  EXPECT_EQ(dir.read("KRENVATO.ANZ"), "");
  EXPECT_EQ(dir.read("PUSALIDE.LOG"), log);
}

// ---- Entry names made of " =" and digits ----
//
// A count line is split at its first " =", so a name holding " =" has a
// count line whose key is the name's head: it is never found for its own
// entries, and it is found for the entries of the head instead, with
// whatever follows read as a number.

struct CountNameCase {
  const char* name;
  std::vector<std::string> entries;  // entry names in log order, each with one body line
  long keep = 1;
};

void PrintTo(const CountNameCase& c, std::ostream* os) { *os << c.name; }

std::string log_of(const std::vector<std::string>& entries) {
  std::string log;
  for (std::size_t i = 0; i < entries.size(); ++i)
    log += kSep + "\r\nDatei: " + entries[i] + "\r\nKoerper " + std::to_string(i) + "\r\n";
  return log;
}

class CountLikeNames : public ::testing::TestWithParam<CountNameCase> {};

TEST_P(CountLikeNames, RunEqualsTheCountFileRules) { expect_as_reference(log_of(GetParam().entries), GetParam().keep); }

INSTANTIATE_TEST_SUITE_P(
    Logs, CountLikeNames,
    ::testing::Values(
        // " =" alone: key "" (the empty name's), never its own.
        CountNameCase{"BlankEquals", {" =", "A", " ="}},
        // "=" has no blank before it: an ordinary name.
        CountNameCase{"EqualsAlone", {"=", "=", "A"}},
        // The count lines of "x =" and "x = 1" belong to "x": it gets three
        // decisions per entry (counts 1 or 2, then 0 from " =1", then 1).
        CountNameCase{"HeadsOfX", {"x =", "x", "x = 1", "x"}, 2},
        // "A =2" is a count line of "A" itself: A's first entry sees 2 and
        // 2 (dropped); both lines become "A =1", so its second entry is
        // kept twice over.
        CountNameCase{"NameThatIsACountLineOfAnother", {"A", "A =2", "A"}},
        CountNameCase{"CountLineOfTheEmptyName", {"", " =5", "", "B"}},
        // Blanks inside a number are skipped: " =1 2" counts 12 for "".
        CountNameCase{"BlanksInsideTheCount", {" =1 2", ""}, 3},
        CountNameCase{"NegativeCountInAName", {"A =-4", "A", "A"}, 2},
        CountNameCase{"OnlyEmptyNames", {"", "", ""}, 2}),
    [](const auto& p) { return std::string(p.param.name); });

// A count that is no single-precision number, or a type mark it does not
// meet, ends the run in the middle of an entry's pass. The files are then
// as the count file streamed through once per entry leaves them: the
// shrunken log up to the decision before, the updated counts as far as the
// pass had come, the count file as before that entry.
struct CountFailure {
  const char* name;
  std::vector<std::string> entries;
  int status;
  std::string console;  // after the banner, up to the report
  std::string shrunken_log;
  std::string updated_counts;
  std::string counts;
};

void PrintTo(const CountFailure& c, std::ostream* os) { *os << c.name; }

class CountLikeNameFailure : public ::testing::TestWithParam<CountFailure> {};

TEST_P(CountLikeNameFailure, ReportsAndLeavesFilesAsAtThatPoint) {
  const CountFailure& c = GetParam();
  ScratchDir dir;
  std::string log = log_of(c.entries);
  dir.write("PUSALIDE.LOG", log);
  RunResult r = run_tool(dir);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, c.status);
  expect_console(r, "", c.console, c.status);
  EXPECT_EQ(read_if_there(dir, "KRENVATO.LOG"), c.shrunken_log);
  EXPECT_EQ(read_if_there(dir, "KRENVATO.TMP"), c.updated_counts);
  EXPECT_EQ(read_if_there(dir, "KRENVATO.ANZ"), c.counts);
  EXPECT_EQ(dir.read("PUSALIDE.LOG"), log);
}

const std::string kFound = "gefunden, hat 1 Eintrag/e, max. 1 Eintrag/e, protokolliert.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Logs, CountLikeNameFailure,
    ::testing::Values(
        // First entry: "x =1" is kept, then "x =1e39 =1" reads 1E+39.
        CountFailure{"TooLargeForANumber",
                     {"x", "x =1e39"},
                     6,
                     "x x =1e39 x " + kFound + "gefunden, hat",
                     lines({kSep, "Datei: x"}),
                     lines({"x =0"}),
                     lines({"x =1", "x =1e39 =1"})},
        // Second entry: the first one's body was copied (no count line
        // found), then "x =1.5% =1" fails after "x =1" was kept.
        CountFailure{"FractionWithAWholeNumberMark",
                     {"x =1.5%", "x"},
                     13,
                     "x =1.5% x x =1.5% x " + kFound + "gefunden, hat",
                     lines({"Koerper 0", kSep, "Datei: x"}),
                     lines({"x =0"}),
                     lines({"x =1", "x =1.5% =1"})},
        CountFailure{"TooLargeForAWholeNumberMark",
                     {"A", "x =40000%", "x"},
                     13,
                     "A x =40000% x A " + kFound + "x =40000% x " + kFound + "gefunden, hat",
                     lines({kSep, "Datei: A", "Koerper 0", "Koerper 1", kSep, "Datei: x"}),
                     lines({"A =0", "x =0"}),
                     lines({"A =0", "x =1", "x =40000% =1"})},
        // The empty name owns every count line that begins with " =".
        CountFailure{"TooLargeForTheEmptyName",
                     {"", " =1e39"},
                     6,
                     "  =1e39  " + kFound + "gefunden, hat",
                     lines({kSep, "Datei: "}),
                     lines({" =0"}),
                     lines({" =1", " =1e39 =1"})}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Very many entries of one name ----

class ManyEntries : public ::testing::TestWithParam<long> {};

TEST_P(ManyEntries, OnlyTheLastAreKeptAndCountsRunDown) {
  const long keep = GetParam();
  // More than a 16-bit count holds; few enough for a sanitizer build.
  constexpr long kEntries = 66000;
  std::string log = kSep + "\r\nDatei: B\r\nb\r\n";
  for (long i = 0; i < kEntries; ++i) log += kSep + "\r\nDatei: A\r\n" + std::to_string(i) + "\r\n";
  ScratchDir dir;
  dir.write("PUSALIDE.LOG", log);
  RunResult r = run_tool(dir, {std::to_string(keep)});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 0);
  std::string kept = lines({kSep, "Datei: B", "b"});
  for (long i = kEntries - keep; i < kEntries; ++i) kept += lines({kSep, "Datei: A", std::to_string(i)});
  EXPECT_EQ(dir.read("KRENVATO.LOG"), kept);
  EXPECT_EQ(dir.read("KRENVATO.TMP"), lines({"A =0", "B =0"}));
  EXPECT_EQ(dir.read("KRENVATO.ANZ"), lines({"A =1", "B =0"}));
  EXPECT_EQ(dir.read("PUSALIDE.LOG"), log);
  // One decision per entry, the remaining count running down from the
  // number of entries, and only the last `keep` of them kept.
  const std::string limit = " Eintrag/e, max. " + std::to_string(keep) + " Eintrag/e, ";
  std::size_t at = r.out.find("A gefunden, hat ");
  ASSERT_NE(at, std::string::npos);
  long remaining = kEntries;
  for (; remaining > 0; --remaining) {
    bool is_kept = remaining <= keep;
    std::string line = "A gefunden, hat " + std::to_string(remaining) + limit +
                       (is_kept ? "protokolliert.\r\n" : "nicht protokolliert.\r\n");
    if (r.out.compare(at, line.size(), line) != 0) break;
    at += line.size();
  }
  EXPECT_EQ(remaining, 0) << r.out.substr(at, 200);
  EXPECT_EQ(at, r.out.size());
}

INSTANTIATE_TEST_SUITE_P(KeepLimits, ManyEntries, ::testing::Values(1L, 3L),
                         [](const auto& p) { return "Keep" + std::to_string(p.param); });

// ---- Special files and links in place of the log and the tool's files ----

const std::string kPlainLog = lines({kSep, "Datei: A", "a1", kSep, "Datei: A", "a2"});

struct SpecialCase {
  const char* name;
  std::function<void(const ScratchDir&)> make;  // puts the files in place
  int status;
  std::optional<std::string> shrunken_log;  // KRENVATO.LOG afterwards, nullopt: no plain file
};

void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

std::optional<std::string> regular_file(const ScratchDir& dir, const std::string& name) {
  struct stat st {};
  if (::lstat(dir.file(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return dir.read(name);
}

void make_fifo(const ScratchDir& dir, const std::string& name) {
  ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0666), 0);
}
void make_symlink(const ScratchDir& dir, const std::string& target, const std::string& name) {
  ASSERT_EQ(::symlink(target.c_str(), dir.file(name).c_str()), 0);
}
void make_hard_link(const ScratchDir& dir, const std::string& target, const std::string& name) {
  ASSERT_EQ(::link(dir.file(target).c_str(), dir.file(name).c_str()), 0);
}

std::vector<SpecialCase> special_cases() {
  auto with_log = [](std::function<void(const ScratchDir&)> more) {
    return [more](const ScratchDir& d) {
      d.write("PUSALIDE.LOG", kPlainLog);
      more(d);
    };
  };
  std::vector<SpecialCase> c;
  c.push_back({"LogIsADirectory", [](const ScratchDir& d) { ::mkdir(d.file("PUSALIDE.LOG").c_str(), 0777); }, 75,
               std::nullopt});
  // No writer: read as an empty log, which the third phase cannot take.
  c.push_back({"LogIsAFifoWithoutWriter", [](const ScratchDir& d) { make_fifo(d, "PUSALIDE.LOG"); }, 62, ""});
  c.push_back({"LogIsASymlink",
               [](const ScratchDir& d) {
                 d.write("ECHT.LOG", kPlainLog);
                 make_symlink(d, "ECHT.LOG", "PUSALIDE.LOG");
               },
               0, lines({kSep, "Datei: A", "a2"})});
  c.push_back({"LogIsADanglingSymlink", [](const ScratchDir& d) { make_symlink(d, "FEHLT.LOG", "PUSALIDE.LOG"); },
               53, std::nullopt});
  c.push_back({"LogIsASymlinkLoop", [](const ScratchDir& d) { make_symlink(d, "PUSALIDE.LOG", "PUSALIDE.LOG"); },
               76, std::nullopt});
  c.push_back({"NameListIsADirectory",
               with_log([](const ScratchDir& d) { ::mkdir(d.file("KRENVATO.LOG").c_str(), 0777); }), 75,
               std::nullopt});
  // No reader: refused as a device that is not there, not waited for.
  c.push_back({"NameListIsAFifoWithoutReader", with_log([](const ScratchDir& d) { make_fifo(d, "KRENVATO.LOG"); }),
               68, std::nullopt});
  c.push_back({"SortedListIsAFifoWithoutReader",
               with_log([](const ScratchDir& d) { make_fifo(d, "KRENVATO.TMP"); }), 5, lines({"A", "A"})});
  c.push_back({"CountFileIsAFifoWithoutReader",
               with_log([](const ScratchDir& d) { make_fifo(d, "KRENVATO.ANZ"); }), 68, lines({"A", "A"})});
  // Every output that is the input log under another name is refused
  // before it is cut.
  c.push_back({"NameListIsASymlinkToTheLog",
               with_log([](const ScratchDir& d) { make_symlink(d, "PUSALIDE.LOG", "KRENVATO.LOG"); }), 55,
               std::nullopt});
  c.push_back({"NameListIsAHardLinkToTheLog",
               with_log([](const ScratchDir& d) { make_hard_link(d, "PUSALIDE.LOG", "KRENVATO.LOG"); }), 55,
               kPlainLog});
  c.push_back({"LowerCaseNameListIsASymlinkToTheLog",
               with_log([](const ScratchDir& d) { make_symlink(d, "PUSALIDE.LOG", "krenvato.log"); }), 55,
               std::nullopt});
  c.push_back({"LogAndNameListLinkToOneFile",
               [](const ScratchDir& d) {
                 d.write("ECHT.LOG", kPlainLog);
                 make_symlink(d, "ECHT.LOG", "PUSALIDE.LOG");
                 make_symlink(d, "ECHT.LOG", "KRENVATO.LOG");
               },
               55, std::nullopt});
  // The work files are written while the log is closed: refused before
  // the sort command, with the name list complete.
  c.push_back({"SortedListIsASymlinkToTheLog",
               with_log([](const ScratchDir& d) { make_symlink(d, "PUSALIDE.LOG", "KRENVATO.TMP"); }), 55,
               lines({"A", "A"})});
  c.push_back({"CountFileIsAHardLinkToTheLog",
               with_log([](const ScratchDir& d) { make_hard_link(d, "PUSALIDE.LOG", "KRENVATO.ANZ"); }), 55,
               lines({"A", "A"})});
  c.push_back({"LowerCaseSortedListIsAHardLinkToTheLog",
               with_log([](const ScratchDir& d) { make_hard_link(d, "PUSALIDE.LOG", "krenvato.tmp"); }), 55,
               lines({"A", "A"})});
  return c;
}

class SpecialFiles : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialFiles, ClearResultWithoutWaitingAndTheLogUnchanged) {
  const SpecialCase& c = GetParam();
  ScratchDir dir;
  c.make(dir);
  RunOptions o;
  o.cwd = dir.path();
  o.timeout_seconds = 15;  // a wait for a partner that never comes
  RunResult r = test_support::run_program(test_support::krenvato_exe(), o);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, c.status) << r.out;
  if (c.status != 0) {
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex(e2e::report_prefix(static_cast<messages::Code>(c.status)) + "[0-9A-F]{4}:[0-9A-F]{4}\r\n$")))
        << r.out;
  }
  EXPECT_EQ(regular_file(dir, "KRENVATO.LOG"), c.shrunken_log);
  for (const char* log : {"PUSALIDE.LOG", "ECHT.LOG"}) {
    struct stat st {};
    if (::stat(dir.file(log).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      EXPECT_EQ(dir.read(log), kPlainLog) << log;
    }
  }
  // A link in place of the log stays a link.
  if (dir.exists("ECHT.LOG")) {
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file("PUSALIDE.LOG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SpecialFiles, ::testing::ValuesIn(special_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Command lines ----
//
// The arguments are joined with blanks into a command tail of at most 126
// bytes; the keep limit is read from it. Each run shrinks a log of three
// entries of one name, so the limit in effect shows in how many are kept.

struct ArgumentCase {
  const char* name;
  std::vector<std::string> args;
  std::string limit_lines;  // after the banner
  int kept = 0;             // entries kept; for a report: its code in status
  int status = 0;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

std::string blanks(std::size_t n) { return std::string(n, ' '); }

std::vector<ArgumentCase> argument_cases() {
  auto limit = [](const std::string& shown) { return "Anzahl Logs " + shown + " \r\n"; };
  const std::string negative = "Anzahl Logs war negativ.\r\n";
  std::vector<ArgumentCase> c;
  // 126 bytes: the type mark is the tail's last byte and counts; one blank
  // more and it is cut off.
  c.push_back({"TypeMarkAtTheLimit", {"1.5" + blanks(122) + "%"}, "", 0, 13});
  c.push_back({"TypeMarkBeyondTheLimit", {"1.5" + blanks(123) + "%"}, limit("1.5"), 1});
  c.push_back({"DigitAtTheLimit", {"2" + blanks(124) + "5"}, limit("25"), 3});
  c.push_back({"DigitBeyondTheLimit", {"2" + blanks(125) + "5"}, limit("2"), 2});
  c.push_back({"OnlyBlanksUpToTheLimit", {blanks(126) + "7"}, "", 1});
  // 126 empty arguments and the digit join to 126 blanks and the digit.
  c.push_back({"EmptyArgumentsUpToTheLimit", [] {
                 std::vector<std::string> a(126, "");
                 a.push_back("7");
                 return a;
               }(),
               "", 1});
  c.push_back({"EmptyArgumentsBeforeANumber", [] {
                 std::vector<std::string> a(62, "");
                 a.push_back("3");
                 return a;
               }(),
               limit("3"), 3});
  c.push_back({"ManyArguments", std::vector<std::string>(100, "0"), limit("0"), 1});
  c.push_back({"ManyDigitsJoinedTooLarge", std::vector<std::string>(100, "1"), "", 0, 6});
  c.push_back({"EmptyArgument", {""}, "", 1});
  c.push_back({"EmptyArgumentBetweenDigits", {"2", "", "3"}, limit("23"), 3});
  c.push_back({"NonAsciiBeforeTheNumber", {"\x84" "3"}, limit("0"), 1});
  c.push_back({"NonAsciiAfterTheNumber", {"3\xe4"}, limit("3"), 3});
  c.push_back({"Utf8AfterTheNumber", {"2\xc3\xa4"}, limit("2"), 2});
  c.push_back({"CarriageReturnEndsTheTail", {"2\r7"}, limit("2"), 2});
  c.push_back({"HugeWholeNumber", {"99999999999999999999"}, limit("1E+20"), 3});
  c.push_back({"LargestSingle", {"3.4028235e38"}, limit("3.402823E+38"), 3});
  c.push_back({"BeyondSingle", {"3.5e38"}, "", 0, 6});
  c.push_back({"TooSmallIsZero", {"1e-50"}, limit("0"), 1});
  c.push_back({"Negative", {"-5"}, negative + limit("0"), 1});
  c.push_back({"NegativeZero", {"-0"}, limit("0"), 1});
  c.push_back({"NegativeTooLarge", {"-1e39"}, "", 0, 6});
  c.push_back({"NegativeHexadecimal", {"&h-5"}, negative + limit("0"), 1});
  c.push_back({"HexadecimalAllOnes", {"&hFFFF"}, negative + limit("0"), 1});
  return c;
}

class CommandLines : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(CommandLines, LimitFromTheCutTail) {
  const ArgumentCase& c = GetParam();
  const std::string log = lines({kSep, "Datei: A", "1", kSep, "Datei: A", "2", kSep, "Datei: A", "3"});
  ScratchDir dir;
  dir.write("PUSALIDE.LOG", log);
  RunResult r = run_tool(dir, c.args);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, c.status);
  if (c.status != 0) {
    // The report follows the banner; no file has been touched.
    std::string prefix = e2e::banner() + e2e::report_prefix(static_cast<messages::Code>(c.status));
    ASSERT_EQ(r.out.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(std::regex_match(r.out.substr(prefix.size()), std::regex("[0-9A-F]{4}:[0-9A-F]{4}\r\n")));
    EXPECT_FALSE(dir.exists("KRENVATO.LOG"));
  } else {
    std::string prefix = e2e::banner() + c.limit_lines + "A A A ";
    EXPECT_EQ(r.out.substr(0, prefix.size()), prefix);
    std::string kept;
    for (int i = 3 - c.kept + 1; i <= 3; ++i) kept += lines({kSep, "Datei: A", std::to_string(i)});
    EXPECT_EQ(dir.read("KRENVATO.LOG"), kept);
  }
  EXPECT_EQ(dir.read("PUSALIDE.LOG"), log);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLines, ::testing::ValuesIn(argument_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
