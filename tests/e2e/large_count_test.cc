// End-to-end: a name with ten million entries and more keeps exactly its
// last ones, with each count store, and a sorted list in which a name comes
// again after another name ends the run before the shrink begins.
//
// The large logs are written here in a scratch directory, entries of one
// marker line each; the programs are the built ones, the sort the real
// msort through the bundled interpreter. The console (about a gigabyte for
// twelve million entries) is read through a pipe as it comes and only
// what is checked is kept of it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "messages/codes.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::ScratchDir;

// Under the sanitizers a run of twelve million entries takes minutes; the
// same steps of every store are run there on small logs by the
// differential test, with every count held exactly.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// PUSALIDE.LOG: a separator line, one entry of B, then `entries` entries
// of A, the last four with a body line telling which they are ("A-4" to
// "A-1", the last).
std::string write_large_log(const std::string& path, long entries) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "cannot write " + path;
  std::string bytes = "-\r\nDatei: B\r\n";
  const std::string entry = "Datei: A\r\n";
  for (long e = 0; e < entries - 4; ++e) {
    bytes += entry;
    if (bytes.size() >= (1u << 20)) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      bytes.clear();
    }
  }
  for (int left = 4; left >= 1; --left) bytes += entry + "A-" + std::to_string(left) + "\r\n";
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  return std::fclose(f) == 0 ? "" : "cannot write " + path;
}

// What a run showed, as far as it is checked: the texts of the counts
// shown for A in exponent form, each with how many decisions showed it,
// and the last lines.
struct Console {
  std::map<std::string, long> rounded;
  std::vector<std::string> last_lines;
  std::string tail;  // the unended last line
};

class ConsoleReader {
 public:
  void take(const char* bytes, std::size_t n) {
    pending_.append(bytes, n);
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find("\r\n", start)) != std::string::npos; start = end + 2)
      line(pending_.substr(start, end - start));
    pending_.erase(0, start);
  }
  Console finish() {
    seen_.tail = pending_;
    return seen_;
  }

 private:
  void line(const std::string& l) {
    static const std::string found = "A gefunden, hat ";
    std::size_t at = l.rfind(found);
    if (at != std::string::npos) {
      std::string count = l.substr(at + found.size(), l.find(' ', at + found.size()) - at - found.size());
      if (count.find('E') != std::string::npos) ++seen_.rounded[count];
    }
    seen_.last_lines.push_back(l.size() > 200 ? l.substr(l.size() - 200) : l);
    if (seen_.last_lines.size() > 8) seen_.last_lines.erase(seen_.last_lines.begin());
  }

  std::string pending_;
  Console seen_;
};

struct ToolRun {
  int status = -1;
  Console console;
};

// Runs the budget build of the tool in `dir` with `env` added to a plain
// environment, its console read through a pipe.
ToolRun run_tool(const std::string& dir, const std::vector<std::string>& env, const std::string& limit) {
  int out[2];
  if (::pipe(out) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(250);
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<std::string> strings = {"PATH=/usr/bin:/bin", "TMPDIR=" + dir, "COMSPEC=" + test_support::kcmd_exe()};
    for (const std::string& e : env) {  // in place of a default of the same name
      std::string name = e.substr(0, e.find('=') + 1);
      std::erase_if(strings, [&](const std::string& d) { return d.rfind(name, 0) == 0; });
      strings.push_back(e);
    }
    std::vector<char*> envp;
    for (std::string& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = test_support::krenvato_budget_exe();
    std::string arg = limit;
    char* argv[] = {exe.data(), arg.data(), nullptr};
    ::execve(exe.c_str(), argv, envp.data());
    ::_exit(251);
  }
  ::close(out[1]);
  ConsoleReader reader;
  std::vector<char> buffer(1 << 16);
  for (ssize_t n; (n = ::read(out[0], buffer.data(), buffer.size())) != 0;)
    if (n > 0) reader.take(buffer.data(), static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ToolRun r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.console = reader.finish();
  return r;
}

// The stores, as the budget build is told to use them.
struct Store {
  const char* name;
  std::vector<std::string> env;
};
const Store kTable{"table", {}};
// A budget no count line fits in, with sorts of 256 MiB: the sorting store
// takes every entry from the second on.
const Store kSorting{"sorting", {"KRENVATO_BUDGET=1", "KRENVATO_SORT_MEMORY=268435456"}};
// The file store for the first 30 entries, where the counts are ten million
// and more, and the table after it from the work files it left.
const Store kFileFirst{"file_then_table", {"KRENVATO_FILE_STORE_THROUGH=30"}};

struct LargeCase {
  long entries;
  const char* limit;
  Store store;
};

std::string case_name(const ::testing::TestParamInfo<LargeCase>& p) {
  return std::to_string(p.param.entries) + "_keep" + p.param.limit + "_" + p.param.store.name;
}

class LargeCount : public ::testing::TestWithParam<LargeCase> {};

// The text of a count of eight digits: rounded half up to seven, trailing
// zeros dropped, in exponent form ("1.234568E+07", "1E+07").
std::string eight_digit_text(long n) {
  std::string digits = std::to_string((n + 5) / 10);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string text = digits.substr(0, 1);
  if (digits.size() > 1) text += '.';
  text += digits.substr(1);
  text += "E+07";
  return text;
}

TEST_P(LargeCount, KeepsExactlyTheLastEntriesOfTheName) {
  if (kSanitized) GTEST_SKIP() << "run in the build without sanitizers";
  const LargeCase& c = GetParam();
  ScratchDir dir;
  ASSERT_EQ(write_large_log(dir.file("PUSALIDE.LOG"), c.entries), "");
  ToolRun r = run_tool(dir.path(), c.store.env, c.limit);
  ASSERT_EQ(r.status, 0) << r.console.tail;

  int keep = std::stoi(c.limit);
  std::string expected = "-\r\nDatei: B\r\n";
  for (int left = keep; left >= 1; --left) expected += "-\r\nDatei: A\r\nA-" + std::to_string(left) + "\r\n";
  EXPECT_EQ(dir.read("KRENVATO.LOG"), expected);
  EXPECT_EQ(dir.read("KRENVATO.TMP"), "A =0\r\nB =0\r\n");
  EXPECT_EQ(dir.read("KRENVATO.ANZ"), "A =1\r\nB =0\r\n");

  // Every count of ten million and more is shown rounded from the exact
  // count, falling with it: each text as many times as counts round to it.
  std::map<std::string, long> rounded;
  for (long n = c.entries; n >= 10000000; --n) ++rounded[eight_digit_text(n)];
  EXPECT_EQ(r.console.rounded, rounded);
  ASSERT_GE(r.console.last_lines.size(), static_cast<std::size_t>(keep) + 1);
  const std::vector<std::string>& last = r.console.last_lines;
  EXPECT_EQ(last.back(), "A gefunden, hat 1 Eintrag/e, max. " + std::string(c.limit) + " Eintrag/e, protokolliert.");
  EXPECT_EQ(last[last.size() - 1 - static_cast<std::size_t>(keep)],
            "A gefunden, hat " + std::to_string(keep + 1) + " Eintrag/e, max. " + c.limit +
                " Eintrag/e, nicht protokolliert.");
}

std::vector<LargeCase> large_cases() {
  std::vector<LargeCase> cases;
  for (long entries : {12345678L, 10000001L})
    for (const char* limit : {"1", "3"})
      for (const Store& store : {kTable, kSorting, kFileFirst}) cases.push_back({entries, limit, store});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Stores, LargeCount, ::testing::ValuesIn(large_cases()), case_name);

// An interpreter that leaves the name list unsorted in the sorted list's
// place (and ends with 0): the count file names C:\TEXTE\BRIEF.TXT three
// times. The run ends with code 5 after the count file, before the shrink
// has begun, with each store: the name list is left as the scan wrote it.
class UnsortedList : public ::testing::TestWithParam<Store> {};

TEST_P(UnsortedList, EndsTheRunBeforeTheShrink) {
  ScratchDir dir;
  dir.write("PUSALIDE.LOG",
            "----\r\nDatei: C:\\TEXTE\\BRIEF.TXT\r\nEins\r\n----\r\nDatei: X\r\n----\r\nDatei: "
            "C:\\TEXTE\\BRIEF.TXT\r\nZwei\r\n----\r\nDatei: C:\\TEXTE\\BRIEF.TXT\r\nDrei\r\n");
  dir.write("copy", "#!/bin/sh\ncp KRENVATO.LOG KRENVATO.TMP\n");
  ::chmod(dir.file("copy").c_str(), 0755);
  std::vector<std::string> env = GetParam().env;
  env.push_back("COMSPEC=" + dir.file("copy"));
  ToolRun r = run_tool(dir.path(), env, "1");
  EXPECT_EQ(r.status, messages::code::kIllegalFunctionCall);
  const std::string name_list =
      "C:\\TEXTE\\BRIEF.TXT\r\nX\r\nC:\\TEXTE\\BRIEF.TXT\r\nC:\\TEXTE\\BRIEF.TXT\r\n";
  EXPECT_EQ(dir.read("KRENVATO.LOG"), name_list);
  EXPECT_EQ(dir.read("KRENVATO.TMP"), name_list);
  EXPECT_EQ(dir.read("KRENVATO.ANZ"), "C:\\TEXTE\\BRIEF.TXT =1\r\nX =1\r\nC:\\TEXTE\\BRIEF.TXT =2\r\n");
  std::string shown = r.console.tail;
  for (const std::string& line : r.console.last_lines) shown += line + "\r\n";
  EXPECT_NE(shown.find(e2e::report_prefix(messages::code::kIllegalFunctionCall).substr(2)), std::string::npos) << shown;
  EXPECT_EQ(shown.find("gefunden"), std::string::npos) << shown;
}

// An interpreter whose sort groups the names in another order (descending):
// the list is not msort's, but no name comes again, so the run goes on and
// keeps what msort's order keeps.
TEST_P(UnsortedList, GroupedInAnotherOrderIsTaken) {
  ScratchDir dir;
  const std::string log =
      "----\r\nDatei: A\r\nEins\r\n----\r\nDatei: B\r\n----\r\nDatei: A\r\nZwei\r\n----\r\nDatei: C\r\n";
  dir.write("PUSALIDE.LOG", log);
  dir.write("reverse", "#!/bin/sh\nLC_ALL=C sort -r KRENVATO.LOG > KRENVATO.TMP\n");
  ::chmod(dir.file("reverse").c_str(), 0755);
  std::vector<std::string> env = GetParam().env;
  env.push_back("COMSPEC=" + dir.file("reverse"));
  ToolRun r = run_tool(dir.path(), env, "1");
  EXPECT_EQ(r.status, 0) << r.console.tail;
  EXPECT_EQ(dir.read("KRENVATO.LOG"), "----\r\nDatei: B\r\n----\r\nDatei: A\r\nZwei\r\n----\r\nDatei: C\r\n");
  EXPECT_EQ(dir.read("KRENVATO.TMP"), "C =0\r\nB =0\r\nA =0\r\n");
}

const Store kFileStore{"file", {"KRENVATO_BUDGET=0"}};
INSTANTIATE_TEST_SUITE_P(Stores, UnsortedList, ::testing::Values(kTable, kSorting, kFileStore),
                         [](const ::testing::TestParamInfo<Store>& p) { return std::string(p.param.name); });

}  // namespace
