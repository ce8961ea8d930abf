// The second phase in this process, through the real interpreter and the
// real sort command: the count file for name lists with runs, empty names,
// names that differ only in case or trailing blanks, a sort command that
// cannot be found, and the failures that end the run.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "services/ending.h"
#include "services/text_files.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/exit_seam.h"
#include "tool/name_count.h"

namespace {

using test_support::ScratchDir;


// Keeps an environment variable as the test found it.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~SavedVariable() {
    if (value_) ::setenv(name_, value_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

class NameCount : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    ::setenv("COMSPEC", test_support::kcmd_exe().c_str(), 1);
  }
  void TearDown() override {
    services::close_all();
    std::filesystem::current_path(saved_cwd_);
  }

  // The exit status when the phase ended the run, nullopt when it returned.
  std::optional<int> count() { return test_support::exit_status_of([] { tool::run_name_count(); }); }

  ScratchDir dir_;
  SavedVariable comspec_{"COMSPEC"};
  SavedVariable path_{"PATH"};

 private:
  std::filesystem::path saved_cwd_;
};

struct CountCase {
  const char* name;
  std::string name_list;   // KRENVATO.LOG as the first phase leaves it
  std::string count_file;  // KRENVATO.ANZ afterwards
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

// `times` lines of `name`.
std::string repeated(const std::string& name, int times) {
  std::string lines;
  for (int i = 0; i < times; ++i) lines += name + "\r\n";
  return lines;
}

class CountFile : public NameCount, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountFile, HasOneLinePerRunOfEqualNames) {
  dir_.write("KRENVATO.LOG", GetParam().name_list);
  EXPECT_EQ(count(), std::nullopt);
  EXPECT_EQ(dir_.read("KRENVATO.ANZ"), GetParam().count_file);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CountFile,
    ::testing::Values(
        CountCase{"TwoAndOne", "A\r\nB\r\nA\r\n", "A =2\r\nB =1\r\n"},
        CountCase{"SingleName", "X\r\n", "X =1\r\n"},
        CountCase{"EmptyList", "", " =1\r\n"},
        CountCase{"TwoEmptyNamesAndA", "\r\nA\r\n\r\n", " =2\r\nA =1\r\n"},
        CountCase{"OneEmptyNameAndA", "A\r\n\r\n", " =1\r\nA =1\r\n"},
        CountCase{"OnlyEmptyNames", "\r\n\r\n\r\n", " =3\r\n"},
        CountCase{"CaseAndTrailingBlanksDiffer", "a\r\nA \r\nA\r\na\r\n", "A =1\r\nA  =1\r\na =2\r\n"},
        CountCase{"NamesWithBlanksAndUmlauts", "M\x81ller Datei.txt\r\nM\x81ller Datei.txt\r\n",
                  "M\x81ller Datei.txt =2\r\n"},
        CountCase{"LastLineWithoutLineEnd", "B\r\nA", "A =1\r\nB =1\r\n"},
        CountCase{"NameHoldingTheSeparator", "X =3\r\nX =3\r\n", "X =3 =2\r\n"},
        // One run of every line, and counts whose digits hold zeros.
        CountCase{"EveryNameTheSame", repeated("C:\\PFAD\\GLEICH.TXT", 1234), "C:\\PFAD\\GLEICH.TXT =1234\r\n"},
        CountCase{"TenAndAHundred", repeated("B.TXT", 100) + repeated("A.TXT", 10) + "C\r\n",
                  "A.TXT =10\r\nB.TXT =100\r\nC =1\r\n"},
        // Long names that end alike and differ only at the front, or only
        // in one byte before their last eight, are runs of their own.
        CountCase{"SameEndingOtherStart",
                  "A:\\DATEN\\BERICHT.DOC\r\nB:\\DATEN\\BERICHT.DOC\r\nA:\\DATEN\\BERICHT.DOC\r\n"
                  "A:\\DATEX\\BERICHT.DOC\r\n",
                  "A:\\DATEN\\BERICHT.DOC =2\r\nA:\\DATEX\\BERICHT.DOC =1\r\nB:\\DATEN\\BERICHT.DOC =1\r\n"}),
    [](const ::testing::TestParamInfo<CountCase>& p) { return std::string(p.param.name); });

TEST_F(NameCount, SortedListStaysBesideTheCountFile) {
  dir_.write("KRENVATO.LOG", "C\r\nA\r\nC\r\n");
  EXPECT_EQ(count(), std::nullopt);
  EXPECT_EQ(dir_.read("KRENVATO.TMP"), "A\r\nC\r\nC\r\n");
}

TEST_F(NameCount, NameListLeftOpenByTheFirstPhaseIsCompletedFirst) {
  // The first phase ends with its files open and the last block unwritten;
  // this phase closes them before the sort reads the list.
  dir_.write("PUSALIDE.LOG", "x\r\n");
  services::open_input(1, "PUSALIDE.LOG");
  services::open_output(2, "KRENVATO.LOG");
  services::write_line(2, "B");
  services::write_line(2, "A");
  services::write_line(2, "B");
  EXPECT_EQ(count(), std::nullopt);
  EXPECT_EQ(dir_.read("KRENVATO.ANZ"), "A =1\r\nB =2\r\n");
}

TEST_F(NameCount, TenMillionIsWrittenInExponentForm) {
  std::string list;
  list.reserve(30'000'000);
  for (int i = 0; i < 10'000'000; ++i) list += "N\r\n";
  list += "O\r\n";
  dir_.write("KRENVATO.LOG", list);
  list.clear();
  EXPECT_EQ(count(), std::nullopt);
  EXPECT_EQ(dir_.read("KRENVATO.ANZ"), "N =1E+07\r\nO =1\r\n");
}

// The count pass alone, on a sorted list put in place: runs of ten million
// and more are handed on with their exact counts, which their texts do not
// tell; whether the runs rose in msort's order is told too.
TEST_F(NameCount, LargeRunsAreHandedOnExactly) {
  std::string list;
  list.reserve(70'000'000);
  for (int i = 0; i < 12'345'678; ++i) list += "N\r\n";
  list += "O\r\n";
  for (int i = 0; i < 10'000'001; ++i) list += "P\r\n";
  dir_.write("KRENVATO.TMP", list);
  list.clear();
  tool::CountPass pass = tool::write_count_file();
  EXPECT_EQ(dir_.read("KRENVATO.ANZ"), "N =1.234568E+07\r\nO =1\r\nP =1E+07\r\n");
  using Large = std::vector<std::pair<std::string, std::uint64_t>>;
  EXPECT_EQ(pass.large, (Large{{"N", 12'345'678}, {"P", 10'000'001}}));
  EXPECT_TRUE(pass.ascending);
  EXPECT_EQ(pass.names, 22'345'680u);
}

struct OrderCase {
  const char* name;
  std::string sorted_list;
  bool ascending;
  bool comes_again;
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class SortedOrder : public NameCount, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(SortedOrder, ANameThatComesAgainIsFound) {
  dir_.write("KRENVATO.TMP", GetParam().sorted_list);
  EXPECT_EQ(tool::write_count_file().ascending, GetParam().ascending);
  EXPECT_EQ(tool::names_come_again(), GetParam().comes_again);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SortedOrder,
    ::testing::Values(OrderCase{"Sorted", "\r\nA\r\nA\r\nA \r\nB\r\n", true, false},
                      OrderCase{"Empty", "", true, false},
                      OrderCase{"Descending", "B\r\nB\r\nA\r\n\r\n", false, false},
                      OrderCase{"CaseIsOtherName", "a\r\nA\r\n", false, false},
                      OrderCase{"AgainAfterAnother", "A\r\nB\r\nA\r\n", false, true},
                      OrderCase{"AgainAtTheEnd", "C\r\nB\r\nB\r\nA\r\nC\r\n", false, true},
                      OrderCase{"EmptyNameAgain", "\r\nA\r\n\r\n", false, true}),
    [](const ::testing::TestParamInfo<OrderCase>& p) { return std::string(p.param.name); });

// The last count below ten million is still written as its digits.
TEST_F(NameCount, TheLastCountBelowTenMillionIsWrittenPlain) {
  std::string list;
  list.reserve(30'000'000);
  for (int i = 0; i < 9'999'999; ++i) list += "M\r\n";
  dir_.write("KRENVATO.LOG", list);
  list.clear();
  EXPECT_EQ(count(), std::nullopt);
  EXPECT_EQ(dir_.read("KRENVATO.ANZ"), "M =9999999\r\n");
}

TEST_F(NameCount, SortCommandNotFoundEndsTheRunBeforeTheCountFile) {
  // The interpreter alone in a directory and no PATH: msort cannot be
  // found, the redirection has created an empty sorted list, and the
  // interpreter says so with a non-zero status.
  ::mkdir(dir_.file("bin").c_str(), 0755);
  std::filesystem::copy_file(test_support::kcmd_exe(), dir_.file("bin/kcmd"));
  ::chmod(dir_.file("bin/kcmd").c_str(), 0755);
  ::setenv("COMSPEC", dir_.file("bin/kcmd").c_str(), 1);
  ::setenv("PATH", "", 1);
  dir_.write("KRENVATO.LOG", "A\r\nA\r\n");
  EXPECT_EQ(count(), 5);
  EXPECT_EQ(dir_.read("KRENVATO.TMP"), "");
  EXPECT_FALSE(dir_.exists("KRENVATO.ANZ"));
}

// An interpreter that exits 0 whatever happened: the sorted list it leaves
// is checked against the name list line by line count.
struct ForeignSortCase {
  const char* name;
  const char* script;  // the interpreter, run as sh -c SCRIPT with "/C" and the line
  std::optional<int> status;
};
void PrintTo(const ForeignSortCase& c, std::ostream* os) { *os << c.name; }

class ForeignInterpreter : public NameCount, public ::testing::WithParamInterface<ForeignSortCase> {};

TEST_P(ForeignInterpreter, SortedListMustHoldEveryName) {
  dir_.write("SORT.SH", std::string("#!/bin/sh\n") + GetParam().script + "\nexit 0\n");
  ::chmod(dir_.file("SORT.SH").c_str(), 0755);
  ::setenv("COMSPEC", dir_.file("SORT.SH").c_str(), 1);
  dir_.write("KRENVATO.LOG", "B\r\nA\r\nB\r\n");
  EXPECT_EQ(count(), GetParam().status);
  // The same with the lines the first phase told it wrote.
  services::WrittenLines written;
  for (const char* name : {"B", "A", "B"}) written.add(name);
  EXPECT_EQ(test_support::exit_status_of([&] { tool::run_name_count(&written); }), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ForeignInterpreter,
    ::testing::Values(ForeignSortCase{"Complete", "printf 'A\\r\\nB\\r\\nB\\r\\n' > KRENVATO.TMP", std::nullopt},
                      ForeignSortCase{"Empty", ": > KRENVATO.TMP", 5},
                      ForeignSortCase{"CutShort", "printf 'A\\r\\nB\\r\\n' > KRENVATO.TMP", 5},
                      ForeignSortCase{"LineTooMany", "printf 'A\\r\\nB\\r\\nB\\r\\nC\\r\\n' > KRENVATO.TMP", 5},
                      ForeignSortCase{"FailedWithStatus", "printf 'A\\r\\nB\\r\\nB\\r\\n' > KRENVATO.TMP; exit 3", 5},
                      ForeignSortCase{"KilledBySignal", "printf 'A\\r\\nB\\r\\nB\\r\\n' > KRENVATO.TMP; kill -KILL $$", 5},
                      ForeignSortCase{"EndedByTheInterruptKey", "kill -INT $$", 130},
                      // A copy of the list: B comes again after A.
                      ForeignSortCase{"NotGrouped", "printf 'B\\r\\nA\\r\\nB\\r\\n' > KRENVATO.TMP", 5},
                      // Grouped in another order than msort's: taken.
                      ForeignSortCase{"GroupedDescending", "printf 'B\\r\\nB\\r\\nA\\r\\n' > KRENVATO.TMP",
                                      std::nullopt}),
    [](const ::testing::TestParamInfo<ForeignSortCase>& p) { return std::string(p.param.name); });

TEST_F(NameCount, NoSortedListEndsTheRunWithCode53) {
  // An interpreter that does nothing leaves no "krenvato.tmp" to open.
  ::setenv("COMSPEC", "/bin/true", 1);
  dir_.write("KRENVATO.LOG", "A\r\n");
  EXPECT_EQ(count(), 53);
  EXPECT_FALSE(dir_.exists("KRENVATO.ANZ"));
}

TEST_F(NameCount, InterpreterThatCannotStartEndsTheRunWithCode5) {
  ::setenv("COMSPEC", dir_.file("NOSUCH").c_str(), 1);
  dir_.write("KRENVATO.LOG", "A\r\n");
  EXPECT_EQ(count(), 5);
  EXPECT_FALSE(dir_.exists("KRENVATO.TMP"));
}

}  // namespace
