// The three count stores give the same run: every console byte, the exit
// status, the shrunken log and both work files, on many generated logs,
// also when the run ends early with a report or a break in the middle of
// the phase. The file store (budget 0) is the reference; the table takes
// every run within its budget; budgets that the table outgrows before its
// first line or after a few make the sorting store take the entries from
// the second on, with sorts so small that their runs on disk hold a few
// lines each and are merged in many passes. The scratch directory of the
// sorts is empty after every run.
//
// Each run is the whole tool in a forked child with its own scratch
// directory, standard output captured to a file and the bundled
// interpreter as COMSPEC, so the sort runs for real.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "services/console/console.h"
#include "services/ending.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"
#include "tool/command_line.h"
#include "tool/counts/count_store.h"
#include "tool/driver.h"
#include "tool/testing.h"

namespace {

using test_support::ScratchDir;
using tool::testing::ShrinkBreak;

struct Outcome {
  int status = -1;
  int stores = 0;  // the count stores that took entries
  std::string console;
  std::string shrunken_log;
  std::string updated_counts;
  std::string counts;
};

// Runs the tool on `log` with the keep limit argument `limit` in a fresh
// directory, with the given table budget and test break.
// `exact_from`, where not 0: the runs of that many names and more are held
// exactly (tool::testing::set_exact_counts_from).
Outcome run_tool(const std::string& log, const std::string& limit, std::size_t budget,
                 ShrinkBreak stop, std::uint64_t exact_from = 0) {
  ScratchDir dir;
  dir.write("PUSALIDE.LOG", log);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int out = ::open(dir.file("console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(250);
    ::dup2(out, 1);
    ::dup2(in, 0);
    ::setenv("COMSPEC", test_support::kcmd_exe().c_str(), 1);
    ::mkdir("scratch", 0777);
    ::setenv("TMPDIR", (dir.path() + "/scratch").c_str(), 1);
    tool::testing::set_count_budget(budget);
    if (exact_from != 0) tool::testing::set_exact_counts_from(exact_from);
    tool::testing::break_shrink_at(stop);
    services::console::start();
    std::string arg = limit;
    char* argv[] = {const_cast<char*>("krenvato"), arg.data(), nullptr};
    const services::Text tail = tool::command_tail(limit.empty() ? 1 : 2, argv);
    // The run ends as the program's does, its ending noting which count
    // stores took entries.
    tool::Driver driver;
    services::RunOutcome ran = services::run_protected([&] { driver.run(tail); }, [&driver] {
      driver.leave_work_files();
      std::FILE* f = std::fopen("stores", "w");
      if (f) std::fprintf(f, "%d", tool::testing::count_stores_used());
      if (f) std::fclose(f);
    });
    std::exit(ran.exit_status);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome o;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.console = dir.read("console");
  auto read_if = [&](const char* name) { return dir.exists(name) ? dir.read(name) : std::string("<none>"); };
  o.shrunken_log = read_if("KRENVATO.LOG");
  o.updated_counts = read_if("KRENVATO.TMP");
  o.counts = read_if("KRENVATO.ANZ");
  if (dir.read("PUSALIDE.LOG") != log) o.status = -2;  // the input log must never change
  std::string stores = "0";
  if (dir.exists("stores")) stores += dir.read("stores");
  o.stores = dir.exists("stores") ? std::stoi(stores) : -1;
  DIR* scratch = ::opendir(dir.file("scratch").c_str());
  int left = 0;
  if (scratch != nullptr) {
    while (dirent* e = ::readdir(scratch))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++left;
    ::closedir(scratch);
  }
  if (left != 0) o.status = -3;  // a scratch file of the sorts was left
  return o;
}

void expect_same(const Outcome& reference, const Outcome& other, const std::string& what) {
  EXPECT_EQ(reference.status, other.status) << what;
  EXPECT_EQ(reference.console, other.console) << what;
  EXPECT_EQ(reference.shrunken_log, other.shrunken_log) << what;
  EXPECT_EQ(reference.updated_counts, other.updated_counts) << what;
  EXPECT_EQ(reference.counts, other.counts) << what;
}

// A log with a separator, a preamble, and entries of names from a pool that
// holds the hard cases: an empty name, names containing " =", case and
// trailing-blank variants, and (when `failing`) a name whose count reads as
// an overflow or a type mismatch.
// With `many`, a hundred more names (paths of up to 60 bytes, some sharing
// a key) and up to 80 entries, so that the sorts go through several runs.
std::string generate_log(std::mt19937& rng, bool marker_first, bool failing, bool many = false) {
  std::vector<std::string> pool = {"A", "B", "a", "A ", "", "C.TXT", "X =2 old", "A =7", "Q =", "Z ="};
  if (failing) pool.push_back(rng() % 2 ? "x =1e39" : "y =1.5%");
  if (many)
    for (int i = 0; i < 100; ++i)
      pool.push_back("C:\\DATEN\\" + std::string(static_cast<std::size_t>(rng() % 40), 'V') + "\\D" +
                     std::to_string(i % 70) + (i % 7 == 0 ? " =" + std::to_string(i) : ""));
  std::string log;
  auto line = [&](const std::string& l) { log += l + "\r\n"; };
  if (marker_first) {
    line("Datei: " + pool[rng() % pool.size()]);
  } else {
    line("----");
    if (rng() % 2) line("Vorspann");
  }
  int entries = 1 + static_cast<int>(rng() % (many ? 80 : 12));
  for (int e = 0; e < entries; ++e) {
    if (rng() % 4) line("----");
    line("Datei: " + pool[rng() % pool.size()]);
    for (auto b = rng() % 3; b > 0; --b) line("Inhalt " + std::to_string(rng() % 100));
  }
  return log;
}

TEST(LogShrinkDifferential, ThreeStoresAgreeOnGeneratedLogs) {
  std::mt19937 rng(20061222);
  const char* limits[] = {"", "1", "2", "2.5", "0.5", "3"};
  int joined = 0;
  int sorting_breaks = 0;
  for (int round = 0; round < 130; ++round) {
    bool failing = round % 5 == 4;
    bool many = round >= 100;
    std::string log = generate_log(rng, round % 7 == 3, failing, many);
    std::string limit = limits[rng() % 6];
    ShrinkBreak stop{};
    if (round % 4 == 1) stop = {1 + static_cast<long>(rng() % (many ? 40 : 6)), rng() % 2 == 0};
    std::string what = "round " + std::to_string(round) + " limit '" + limit + "' break " +
                       std::to_string(stop.entry) + (stop.in_decision ? "d" : "") + "\n" + log;
    Outcome reference = run_tool(log, limit, 0, stop);
    EXPECT_EQ(reference.stores & ~tool::testing::kFileStore, 0) << what;
    Outcome table = run_tool(log, limit, tool::counts::kCountTableBudget, stop);
    expect_same(reference, table, what + " (table)");
    EXPECT_EQ(table.stores & ~tool::testing::kTableStore, 0) << what;
    // Budgets that make the table give up before its first line and after a
    // few lines of the first pass; the sorting store then takes the later
    // entries.
    for (std::size_t budget : {1u, 150u, 200u}) {
      Outcome sorted = run_tool(log, limit, budget, stop);
      expect_same(reference, sorted, what + " (budget " + std::to_string(budget) + ")");
      if (sorted.stores & tool::testing::kSortingStore) ++joined;
    }
    // Every count held exactly, as a count of ten million would be: each
    // store decides with the held counts as with their texts.
    if (round % 2 == 0) {
      for (std::size_t budget : {std::size_t{0}, tool::counts::kCountTableBudget, std::size_t{150}}) {
        Outcome exact = run_tool(log, limit, budget, stop, 1);
        expect_same(reference, exact, what + " (held exactly, budget " + std::to_string(budget) + ")");
      }
    }
    // A break while the sorting store works ahead, at the second entry,
    // leaves what a break at that entry's name leaves.
    if (stop.entry == 2 && !stop.in_decision) {
      ShrinkBreak sorting{2, false, true};
      Outcome broken = run_tool(log, limit, 1, sorting);
      expect_same(reference, broken, what + " (break while sorting)");
      if (broken.stores & tool::testing::kSortingStore) ++sorting_breaks;
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(joined, 150) << "the sorting store took part";
  EXPECT_GT(sorting_breaks, 0) << "a break came while the sorting store worked ahead";
}

// A count file of several batches of the table's work files (some counts
// kept as bytes, keys holding " ="), entries that change
// counts all over it, and breaks in the first pass and later: the three
// stores still agree.
TEST(LogShrinkDifferential, ThreeStoresAgreeOnALargeCountFile) {
  std::string log = "----\r\n";
  std::mt19937 rng(20061224);
  const int names = 600;  // of about 200 bytes: a count file of about 120 KiB
  auto name = [](int i) {
    return "C:\\ARCHIV\\" + std::string(static_cast<std::size_t>(170 + i % 31), 'W') + "\\N" + std::to_string(i) +
           (i % 13 == 0 ? " =" + std::to_string(i % 5) : "");
  };
  for (int i = 0; i < names; ++i) log += "Datei: " + name(i) + "\r\n";
  for (int e = 0; e < 12; ++e) log += "----\r\nDatei: " + name(static_cast<int>(rng() % names)) + "\r\n";
  for (ShrinkBreak stop : {ShrinkBreak{}, ShrinkBreak{1, true}, ShrinkBreak{names + 5, false}, ShrinkBreak{names + 5, true}}) {
    std::string what = "break " + std::to_string(stop.entry) + (stop.in_decision ? "d" : "");
    Outcome reference = run_tool(log, "1", 0, stop);
    Outcome table = run_tool(log, "1", tool::counts::kCountTableBudget, stop);
    expect_same(reference, table, what + " (table)");
    EXPECT_EQ(table.stores & ~tool::testing::kTableStore, 0) << what;
    Outcome sorted = run_tool(log, "1", 150000, stop);
    expect_same(reference, sorted, what + " (budget 150000)");
    EXPECT_NE(sorted.stores & tool::testing::kSortingStore, 0) << what;
    for (std::size_t budget : {std::size_t{0}, tool::counts::kCountTableBudget, std::size_t{150000}}) {
      Outcome exact = run_tool(log, "1", budget, stop, 1);
      expect_same(reference, exact, what + " (held exactly, budget " + std::to_string(budget) + ")");
    }
  }
}

}  // namespace

// Count lines that hold a lone line feed, or a line feed and a carriage
// return, which stay inside the line, among long lines that run on across
// the count file's read buffers: the table's first pass, which looks ahead
// through the bytes its reader holds, takes the same lines as the file
// store.
TEST(LogShrinkDifferential, ThreeStoresAgreeOnCountLinesWithLineFeeds) {
  std::string log = "----\r\n";
  const int names = 700;  // of about 200 bytes: a count file of about 140 KiB
  auto name = [](int i) {
    std::string inner = i % 3 == 0 ? "\n" : i % 3 == 1 ? "\n\r" : "";
    return "D:\\K" + std::to_string(i) + inner + std::string(static_cast<std::size_t>(180 + i % 37), 'L') +
           (i % 11 == 0 ? inner + " =" : "");
  };
  for (int i = 0; i < names; ++i) log += "Datei: " + name(i) + "\r\n";
  for (int i = 0; i < names; i += 7) log += "----\r\nDatei: " + name(i) + "\r\n";
  Outcome reference = run_tool(log, "1", 0, {});
  Outcome table = run_tool(log, "1", tool::counts::kCountTableBudget, {});
  expect_same(reference, table, "table");
  EXPECT_EQ(table.stores, tool::testing::kTableStore);
  Outcome sorted = run_tool(log, "1", 150000, {});
  expect_same(reference, sorted, "budget 150000");
}
