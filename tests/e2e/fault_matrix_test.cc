// End-to-end: the fault matrix. Whole runs of the built tool, its bundled
// interpreter and the real sort command in a scratch directory, with one
// real condition put on one of the four files at the phase that touches it:
// missing, its directory gone, read-only (mode bits, or a read-only bind
// mount inside a mount namespace of its own), a directory in its place, a
// full medium (a file-size limit) at several points of the run, and a full
// medium during the ending after another failure.
//
// Conditions that must arise in the middle of the run are made by the
// command interpreter the tool is given: a small script that changes the
// directory just before or just after the sort command runs, i.e. between
// the name scan and the name count.
//
// Expectations come from a run of the same log without the fault (and a
// run stopped right after the name count for the phase outputs that a
// later phase overwrites); only the codes are written down by hand. Every
// case checks: the report lines (code, text, one address) and nothing after
// them, the exit status, "PUSALIDE.LOG" byte for byte, every written file a
// prefix of what the run without the fault wrote at that phase, no stray
// files in the directory or in TMPDIR, at most one key prompt.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/messages.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using messages::Code;
using test_support::RunOptions;
using test_support::RunResult;

const std::string kInputLog = "PUSALIDE.LOG";
const std::string kOutputLog = "KRENVATO.LOG";
const std::string kSorted = "KRENVATO.TMP";
const std::string kCounts = "KRENVATO.ANZ";
constexpr std::size_t kBlock = 512;

std::string lines(const std::vector<std::string>& ls) {
  std::string out;
  for (const std::string& l : ls) out += l + "\r\n";
  return out;
}

// ---- The logs ----

enum class LogKind {
  none,       // no input log at all
  small,      // a preamble and the entries A, B, A
  blocks,     // 60 entries of 10 long names: several blocks in every output
  unique,     // 30 names, each once: the count file outgrows the name list
  long_line,  // 20 names, then a line longer than a text can be
  preamble,   // a preamble of 400 bytes and one entry
};

const std::string kSep = "==== Sicherung ====";
const std::string kPreamble = "Vorspann";

std::string make_log(LogKind kind) {
  std::string log;
  switch (kind) {
    case LogKind::none:
      break;
    case LogKind::small:
      log = lines({kSep, kPreamble, "Datei: A", "a1", kSep, "Datei: B", "b1", kSep, "Datei: A", "a2"});
      break;
    case LogKind::blocks:
      for (int i = 0; i < 60; ++i) {
        log += lines({kSep, "Datei: C:\\DATEN\\VERZEICHNIS\\DATEI-" + std::to_string(i % 10) + ".TXT"});
        for (int j = 0; j < 3; ++j) log += std::string(58, static_cast<char>('a' + (i + j) % 26)) + "\r\n";
      }
      break;
    case LogKind::unique:
      for (int i = 0; i < 30; ++i)
        log += lines({kSep, "Datei: C:\\DATEN\\EINMALIG\\DATEINAME-" + std::to_string(100 + i), "x"});
      break;
    case LogKind::long_line:
      log = kSep + "\r\n";
      for (int i = 0; i < 20; ++i) log += lines({"Datei: N" + std::to_string(10 + i), "b"});
      log += std::string(40000, 'y') + "\r\n" + lines({"Datei: DANACH"});
      break;
    case LogKind::preamble:
      log = kSep + "\r\n";
      for (int i = 0; i < 5; ++i) log += std::string(78, static_cast<char>('p' + i)) + "\r\n";
      log += lines({"Datei: A", "a1"});
      break;
  }
  return log;
}

// The keep limit: 2 for the log with many entries, so that some are dropped
// and some kept; the default elsewhere.
std::vector<std::string> args_for(LogKind kind) {
  if (kind == LogKind::blocks) return {"2"};
  return {};
}

// ---- Running the tool ----

// A scratch directory laid out for one run: "run" is the tool's directory,
// "gone" receives what a condition moves away, "tmp" is TMPDIR, "bin" holds
// the interpreter script.
struct Layout {
  test_support::ScratchDir root;
  std::string run = root.file("run");
  std::string gone = root.file("gone");
  std::string tmp = root.file("tmp");
  std::string bin = root.file("bin");

  Layout() {
    for (const std::string& d : {run, gone, tmp}) {
      ::mkdir(d.c_str(), 0777);
      ::chmod(d.c_str(), 0777);
    }
    ::mkdir(bin.c_str(), 0755);
  }
};

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Shell lines that make path (relative to the tool's directory) read-only
// by a bind mount of it onto itself, and enter the directory again, so that
// also the working directory is the one on the read-only mount.
std::string read_only_mount(const std::string& path) {
  std::string p = "\"$PWD\"/" + quoted(path);
  return "mount --bind " + p + " " + p + " && mount -o remount,ro,bind " + p + " && cd \"$PWD\"";
}

struct Launch {
  std::string before_start;  // shell lines in the tool's directory before it starts
  std::string before_sort;   // interpreter script: before the sort command
  std::string after_sort;    // interpreter script: after it
  bool mount_namespace = false;
  std::optional<uid_t> user;
  std::optional<unsigned long> file_size_limit;
  // The memory budget of the log shrink's counts; a small one makes the
  // sorting store, with its scratch files in TMPDIR, take the entries from
  // the second on.
  std::optional<std::size_t> shrink_budget;
};

// The interpreter the tool runs: the bundled one between two pieces of
// shell. Empty when nothing happens around the sort.
std::string interpreter_script(const Layout& l, const Launch& launch) {
  if (launch.before_sort.empty() && launch.after_sort.empty()) return {};
  std::string path = l.bin + "/interpreter";
  test_support::write_file(path, "#!/bin/sh\n" + launch.before_sort + "\n" + quoted(test_support::kcmd_exe()) +
                                     " \"$@\"\nstatus=$?\n" + launch.after_sort + "\nexit $status\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

RunResult run_tool(const Layout& l, const std::vector<std::string>& args, const Launch& launch) {
  // A mount outside a namespace of its own would change the machine's.
  for (const std::string* part : {&launch.before_start, &launch.before_sort, &launch.after_sort})
    if (!launch.mount_namespace && part->find("mount ") != std::string::npos) {
      ADD_FAILURE() << "mount outside a mount namespace: " << *part;
      return {};
    }
  RunOptions o;
  o.cwd = l.run;
  o.stdout_through_pipe = true;
  o.file_size_limit = launch.file_size_limit;
  o.as_user = launch.user;
  o.timeout_seconds = 30;
  std::vector<std::string> env{"PATH=/usr/bin:/bin", "TMPDIR=" + l.tmp};
  std::string comspec = interpreter_script(l, launch);
  // The program with a budget is not beside the bundled interpreter.
  const std::string program = launch.shrink_budget ? test_support::krenvato_budget_exe() : test_support::krenvato_exe();
  if (launch.shrink_budget) {
    env.push_back("KRENVATO_BUDGET=" + std::to_string(*launch.shrink_budget));
    if (comspec.empty()) comspec = test_support::kcmd_exe();
  }
  if (!comspec.empty()) env.push_back("COMSPEC=" + comspec);
  o.env = env;
  std::string script = launch.before_start + "\nexec " + quoted(program) + " \"$@\"";
  std::vector<std::string> shell{"/bin/sh", "-c", script, "sh"};
  shell.insert(shell.end(), args.begin(), args.end());
  if (launch.mount_namespace) {
    o.args = {"-m"};
    if (::geteuid() != 0) o.args.push_back("-r");
    o.args.insert(o.args.end(), shell.begin(), shell.end());
    return test_support::run_program("/usr/bin/unshare", o);
  }
  o.args.assign(shell.begin() + 1, shell.end());
  return test_support::run_program(shell.front(), o);
}

std::optional<std::string> read_if_file(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return test_support::read_file(path);
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---- The run without the fault ----

struct Reference {
  std::string log;
  // The run to its normal end: its whole output and the files it left.
  int status = -1;
  std::string console;
  std::string final_log, final_sorted, final_counts;
  // The phase outputs that later phases overwrite, from a run whose input
  // log is moved away right after the sort: the name list before the sort,
  // the sorted list after it, and the count file the name count wrote. Its
  // output up to its report is the banner and the names.
  std::string name_list, sorted_list, count_file, names_console;
};

std::string before_report(const std::string& out) {
  std::size_t at = out.find(" in Zeile Keine Zeilennummer in Modul KRENVATO an Adresse ");
  if (at == std::string::npos) return out;
  at = out.rfind("\r\n", at);
  return out.substr(0, at == std::string::npos ? 0 : at);
}

Reference make_reference(LogKind kind) {
  Reference r;
  r.log = make_log(kind);
  {
    Layout l;
    test_support::write_file(l.run + "/" + kInputLog, r.log);
    RunResult good = run_tool(l, args_for(kind), {});
    r.status = good.exit_status;
    r.console = good.out;
    r.final_log = read_if_file(l.run + "/" + kOutputLog).value_or("");
    r.final_sorted = read_if_file(l.run + "/" + kSorted).value_or("");
    r.final_counts = read_if_file(l.run + "/" + kCounts).value_or("");
  }
  {
    Layout l;
    test_support::write_file(l.run + "/" + kInputLog, r.log);
    Launch stop;
    stop.before_sort = "cp " + kOutputLog + " ../gone/";
    stop.after_sort = "cp " + kSorted + " ../gone/; mv " + kInputLog + " ../gone/";
    RunResult stopped = run_tool(l, args_for(kind), stop);
    r.name_list = read_if_file(l.gone + "/" + kOutputLog).value_or("");
    r.sorted_list = read_if_file(l.gone + "/" + kSorted).value_or("");
    r.count_file = read_if_file(l.run + "/" + kCounts).value_or("");
    r.names_console = before_report(stopped.out);
  }
  return r;
}

// ---- What a case expects of a file ----

enum class Source { setup, input_log, name_list, sorted_list, count_file, final_log, final_sorted, final_counts };

const std::string& source_bytes(const Reference& r, Source s, const std::string& setup) {
  switch (s) {
    case Source::setup: return setup;
    case Source::input_log: return r.log;
    case Source::name_list: return r.name_list;
    case Source::sorted_list: return r.sorted_list;
    case Source::count_file: return r.count_file;
    case Source::final_log: return r.final_log;
    case Source::final_sorted: return r.final_sorted;
    case Source::final_counts: return r.final_counts;
  }
  return setup;
}

constexpr std::size_t kWhole = std::string::npos;
constexpr std::size_t kAtLimit = std::string::npos - 1;
constexpr std::size_t kSomePrefix = std::string::npos - 2;

struct FileExpect {
  enum Kind { unchecked, absent, directory, prefix, bytes, count_keys } kind = unchecked;
  Source source = Source::setup;
  std::size_t length = kWhole;  // of the prefix: whole, at the file-size limit, or a count
  std::string text;             // for bytes
};

FileExpect unchecked_file() { return {}; }
FileExpect absent() { return {FileExpect::absent, Source::setup, kWhole, {}}; }
FileExpect directory() { return {FileExpect::directory, Source::setup, kWhole, {}}; }
FileExpect whole(Source s) { return {FileExpect::prefix, s, kWhole, {}}; }
FileExpect first(Source s, std::size_t n) { return {FileExpect::prefix, s, n, {}}; }
// Some prefix of the source, the empty one included.
FileExpect some_of(Source s) { return {FileExpect::prefix, s, kSomePrefix, {}}; }
FileExpect as_set_up() { return whole(Source::setup); }
// A count file that the ending wrote in the middle of the third phase:
// every name of the count file once, in its order, with some count.
FileExpect count_lines() { return {FileExpect::count_keys, Source::setup, kWhole, {}}; }

std::vector<std::string> keys_of(const std::string& count_file) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start < count_file.size()) {
    std::size_t end = count_file.find("\r\n", start);
    if (end == std::string::npos) end = count_file.size();
    std::string line = count_file.substr(start, end - start);
    std::size_t eq = line.find(" =");
    keys.push_back(eq == std::string::npos ? "(kein Zaehler) " + line : line.substr(0, eq));
    start = end + 2;
  }
  return keys;
}

void check_file(const std::string& label, const std::string& path, const FileExpect& e, const Reference& r,
                const std::string& setup, std::optional<unsigned long> limit) {
  SCOPED_TRACE(label);
  std::optional<std::string> got = read_if_file(path);
  switch (e.kind) {
    case FileExpect::unchecked:
      return;
    case FileExpect::absent:
      EXPECT_FALSE(exists(path));
      return;
    case FileExpect::directory:
      EXPECT_TRUE(is_directory(path));
      return;
    case FileExpect::bytes:
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, e.text);
      return;
    case FileExpect::count_keys:
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(keys_of(*got), keys_of(r.count_file));
      return;
    case FileExpect::prefix: {
      ASSERT_TRUE(got.has_value());
      const std::string& full = source_bytes(r, e.source, setup);
      if (e.length == kSomePrefix) {
        EXPECT_LE(got->size(), full.size());
        EXPECT_EQ(*got, full.substr(0, got->size()));
        return;
      }
      std::size_t n = e.length == kAtLimit ? static_cast<std::size_t>(*limit) : e.length;
      // A full medium cuts a file only when it is longer than the limit.
      ASSERT_TRUE(n == kWhole || n < full.size()) << "the good run wrote only " << full.size() << " bytes";
      EXPECT_EQ(*got, full.substr(0, n));
      return;
    }
  }
}

// ---- The cases ----

enum class Needs { nothing, user, mount };

struct FaultCase {
  const char* name = "";
  LogKind log = LogKind::small;
  // Made before the run, beside the log: files with their bytes, then
  // directories, then modes (a name, or "." for the tool's directory).
  std::map<std::string, std::string> files;
  std::vector<std::string> directories;
  std::vector<std::pair<std::string, mode_t>> modes;
  Launch launch;
  Needs needs = Needs::nothing;
  // The file-size limit, from the run without the fault.
  std::function<unsigned long(const Reference&)> limit;
  std::vector<Code> codes;  // the reports in order; none: a normal end
  // The output before the first report; unset: some prefix of the output
  // of the run without the fault.
  std::function<std::string(const Reference&)> shown;
  bool files_moved = false;  // the four files are to be found in "gone"
  bool input_moved = false;  // the input log alone is in "gone"
  FileExpect output_log, sorted, counts;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

FaultCase named(const char* name) {
  FaultCase c;
  c.name = name;
  return c;
}

std::string banner_only(const Reference&) { return e2e::banner(); }
std::string names_shown(const Reference& r) { return r.names_console; }
// The names, then the first entry's name of the third phase ("A " of the
// small log), at whose first count file pass the run failed.
std::string names_then_first_entry(const Reference& r) { return r.names_console + "A "; }

// The name scan's output up to the point where the block that crosses the
// limit is written: the names whose name-list lines begin at or before the
// first byte after that block.
std::function<std::string(const Reference&)> names_until_block_of(unsigned long limit) {
  return [limit](const Reference& r) {
    std::size_t flush_at = (limit / kBlock + 1) * kBlock;
    std::size_t names = 0;
    for (std::size_t start = 0; start < r.name_list.size() && start <= flush_at; ++names)
      start = r.name_list.find("\r\n", start) + 2;
    // The names of these logs have no blanks: count the blanks shown after
    // the first name.
    std::size_t begin = r.names_console.find(r.name_list.substr(0, r.name_list.find("\r\n")));
    std::size_t end = begin;
    for (std::size_t k = 0; k < names; ++k) end = r.names_console.find(' ', end) + 1;
    return r.names_console.substr(0, end);
  };
}

// The output of the run without the fault up to the second entry's name
// in the third phase: the first entry decided, the second one's name shown.
std::string through_second_entry_name(const Reference& r) {
  const std::string found = messages::text::found_has();
  std::size_t first = r.console.find(found, r.names_console.size());
  std::size_t second = first == std::string::npos ? first : r.console.find(found, first + 1);
  return r.console.substr(0, second);
}

std::function<unsigned long(const Reference&)> fixed(unsigned long n) {
  return [n](const Reference&) { return n; };
}

std::string mv_to_gone(const std::string& name) { return "mv " + name + " ../gone/"; }
// Moves every file away and removes the tool's directory under it: the
// tool (and the interpreter) go on in a directory that no longer exists.
const std::string kRemoveDirectory = "mv ./* ../gone/ && rmdir \"$PWD\"";

std::vector<FaultCase> cases() {
  std::vector<FaultCase> c;
  const std::size_t preamble = (kPreamble + "\r\n").size();
  auto add = [&c](FaultCase fc) { c.push_back(std::move(fc)); };

  // -- No fault: the conditions that must not disturb a run.
  {
    FaultCase f = named("OldWorkFilesAreReplaced");
    f.files = {{kOutputLog, std::string(3000, 'o')}, {kSorted, std::string(2000, 't')}, {kCounts, "Z =9\r\n"}};
    f.output_log = whole(Source::final_log), f.sorted = whole(Source::final_sorted), f.counts = whole(Source::final_counts);
    add(f);
  }
  {
    FaultCase f = named("ReadOnlyInputLogIsOnlyRead");
    f.modes = {{kInputLog, 0444}};
    f.needs = Needs::user;
    f.output_log = whole(Source::final_log), f.sorted = whole(Source::final_sorted), f.counts = whole(Source::final_counts);
    add(f);
  }
  {
    FaultCase f = named("InputLogOnReadOnlyMountIsOnlyRead");
    f.launch.before_start = read_only_mount(kInputLog);
    f.needs = Needs::mount;
    f.output_log = whole(Source::final_log), f.sorted = whole(Source::final_sorted), f.counts = whole(Source::final_counts);
    add(f);
  }
  {
    FaultCase f = named("ReadOnlyDirectoryWithEveryFileThere");
    f.files = {{kOutputLog, ""}, {kSorted, ""}, {kCounts, ""}};
    f.modes = {{kOutputLog, 0666}, {kSorted, 0666}, {kCounts, 0666}, {".", 0555}};
    f.needs = Needs::user;
    f.output_log = whole(Source::final_log), f.sorted = whole(Source::final_sorted), f.counts = whole(Source::final_counts);
    add(f);
  }

  // -- "PUSALIDE.LOG", name scan.
  {
    FaultCase f = named("InputLogMissing");
    f.log = LogKind::none;
    f.codes = {53}, f.shown = banner_only;
    f.output_log = absent(), f.sorted = absent(), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("InputLogUnreadable");
    f.modes = {{kInputLog, 0}};
    f.needs = Needs::user;
    f.codes = {75}, f.shown = banner_only;
    f.output_log = absent(), f.sorted = absent(), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("InputLogIsADirectory");
    f.log = LogKind::none;
    f.directories = {kInputLog};
    f.codes = {75}, f.shown = banner_only;
    f.output_log = absent(), f.sorted = absent(), f.counts = absent();
    add(f);
  }

  {
    FaultCase f = named("InputLogInRemovedDirectory");
    f.launch.before_start = kRemoveDirectory;
    f.files_moved = true;
    f.codes = {76}, f.shown = banner_only;
    f.output_log = absent(), f.sorted = absent(), f.counts = absent();
    add(f);
  }

  // -- "PUSALIDE.LOG", log shrink (taken away after the sort).
  {
    FaultCase f = named("InputLogMissingAtShrink");
    f.launch.after_sort = mv_to_gone(kInputLog);
    f.input_moved = true;
    f.codes = {53}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = whole(Source::sorted_list), f.counts = whole(Source::count_file);
    add(f);
  }
  {
    FaultCase f = named("InputLogUnreadableAtShrink");
    f.launch.after_sort = "chmod 0 " + kInputLog;
    f.needs = Needs::user;
    f.codes = {75}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = whole(Source::sorted_list), f.counts = whole(Source::count_file);
    add(f);
  }
  {
    FaultCase f = named("InputLogIsADirectoryAtShrink");
    f.launch.after_sort = mv_to_gone(kInputLog) + " && mkdir " + kInputLog;
    f.input_moved = true;
    f.codes = {75}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = whole(Source::sorted_list), f.counts = whole(Source::count_file);
    add(f);
  }

  // -- "KRENVATO.LOG", name scan (written).
  {
    FaultCase f = named("NameListReadOnly");
    f.files = {{kOutputLog, "vom letzten Lauf\r\n"}};
    f.modes = {{kOutputLog, 0444}};
    f.needs = Needs::user;
    f.codes = {75}, f.shown = banner_only;
    f.output_log = as_set_up(), f.sorted = absent(), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("NameListInReadOnlyDirectory");
    f.modes = {{".", 0555}};
    f.needs = Needs::user;
    f.codes = {75}, f.shown = banner_only;
    f.output_log = absent(), f.sorted = absent(), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("NameListIsADirectory");
    f.directories = {kOutputLog};
    f.codes = {75}, f.shown = banner_only;
    f.output_log = directory(), f.sorted = absent(), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("NameListOnReadOnlyFileSystem");
    f.launch.before_start = read_only_mount(".");
    f.needs = Needs::mount;
    f.codes = {70}, f.shown = banner_only;
    f.output_log = absent(), f.sorted = absent(), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("NameListOnReadOnlyMount");
    f.files = {{kOutputLog, "vom letzten Lauf\r\n"}};
    f.launch.before_start = read_only_mount(kOutputLog);
    f.needs = Needs::mount;
    f.codes = {70}, f.shown = banner_only;
    f.output_log = as_set_up(), f.sorted = absent(), f.counts = absent();
    add(f);
  }
  // A full medium while the scan writes the name list: at a block's end the
  // next block is refused whole; inside a block the part that fits stays;
  // the last block goes out when the name count closes the list.
  for (unsigned long limit : {1024ul, 1300ul}) {
    FaultCase f = named(limit == 1024 ? "FullMediumAtBlockEndOfNameList" : "FullMediumInsideBlockOfNameList");
    f.log = LogKind::blocks;
    f.limit = fixed(limit);
    f.codes = {61}, f.shown = names_until_block_of(limit);
    f.output_log = first(Source::name_list, kAtLimit), f.sorted = absent(), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("FullMediumInLastBlockOfNameList");
    f.log = LogKind::blocks;
    f.limit = [](const Reference& r) { return static_cast<unsigned long>(r.name_list.size() - 1); };
    f.codes = {61}, f.shown = names_shown;
    f.output_log = first(Source::name_list, kAtLimit), f.sorted = absent(), f.counts = absent();
    add(f);
  }

  // -- "KRENVATO.LOG", read by the sort (changed just before it). The
  // interpreter opens nothing more after a refused input redirection, so
  // there is no sorted list and the name count fails to open it.
  {
    FaultCase f = named("NameListMissingAtSort");
    f.launch.before_sort = "rm " + kOutputLog;
    f.codes = {5}, f.shown = names_shown;
    f.output_log = absent(), f.sorted = absent(), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("NameListUnreadableAtSort");
    f.launch.before_sort = "chmod 0 " + kOutputLog;
    f.needs = Needs::user;
    f.codes = {5}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = absent(), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("NameListIsADirectoryAtSort");
    f.launch.before_sort = "rm " + kOutputLog + " && mkdir " + kOutputLog;
    f.codes = {5}, f.shown = names_shown;
    f.output_log = directory(), f.sorted = absent(), f.counts = absent();
    add(f);
  }

  {
    FaultCase f = named("NameListInDirectoryRemovedBeforeSort");
    f.launch.before_sort = kRemoveDirectory;
    f.files_moved = true;
    f.codes = {5}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = absent(), f.counts = absent();
    add(f);
  }

  // A work file that is a link to the input log before the run: the sort's
  // output and the count file are refused before anything is sorted or cut.
  {
    FaultCase f = named("SortedListLinkedToInputLogBeforeTheRun");
    f.launch.before_start = "ln -s " + kInputLog + " " + kSorted;
    f.codes = {55}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = unchecked_file(), f.counts = absent();  // the link, read as the log
    add(f);
  }
  {
    FaultCase f = named("CountFileLinkedToInputLogBeforeTheRun");
    f.launch.before_start = "ln " + kInputLog + " " + kCounts;
    f.codes = {55}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = absent(), f.counts = whole(Source::input_log);
    add(f);
  }

  // -- "KRENVATO.LOG", log shrink (written).
  {
    FaultCase f = named("ShrunkenLogMissingAtShrinkIsCreated");
    f.launch.after_sort = "rm " + kOutputLog;
    f.output_log = whole(Source::final_log), f.sorted = whole(Source::final_sorted), f.counts = whole(Source::final_counts);
    add(f);
  }
  {
    FaultCase f = named("ShrunkenLogReadOnly");
    f.launch.after_sort = "chmod 0444 " + kOutputLog;
    f.needs = Needs::user;
    f.codes = {75}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = whole(Source::sorted_list), f.counts = whole(Source::count_file);
    add(f);
  }
  {
    FaultCase f = named("ShrunkenLogIsADirectory");
    f.launch.after_sort = "rm " + kOutputLog + " && mkdir " + kOutputLog;
    f.codes = {75}, f.shown = names_shown;
    f.output_log = directory(), f.sorted = whole(Source::sorted_list), f.counts = whole(Source::count_file);
    add(f);
  }
  {
    FaultCase f = named("ShrunkenLogOnReadOnlyMount");
    f.launch.after_sort = read_only_mount(kOutputLog);
    f.needs = Needs::mount;
    f.codes = {70}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = whole(Source::sorted_list), f.counts = whole(Source::count_file);
    add(f);
  }
  // The shrunken log made a link to the input log: refused before it is cut.
  {
    FaultCase f = named("ShrunkenLogLinkedToInputLogAtShrink");
    f.launch.after_sort = "rm " + kOutputLog + " && ln " + kInputLog + " " + kOutputLog;
    f.codes = {55}, f.shown = names_shown;
    f.output_log = whole(Source::input_log), f.sorted = whole(Source::sorted_list), f.counts = whole(Source::count_file);
    add(f);
  }
  // A full medium while the shrink copies entries (the name list and the
  // count file fit): at a block's end, inside a block, in the last block
  // written at the phase's close, and a limit the result just fits.
  auto above_phase_outputs = [](const Reference& r) {
    std::size_t most = std::max(r.name_list.size(), r.count_file.size());
    return static_cast<unsigned long>((most / kBlock + 1) * kBlock);
  };
  {
    FaultCase f = named("FullMediumAtBlockEndOfShrunkenLog");
    f.log = LogKind::blocks;
    f.limit = above_phase_outputs;
    f.codes = {61};
    f.output_log = first(Source::final_log, kAtLimit), f.sorted = count_lines(), f.counts = count_lines();
    add(f);
  }
  {
    FaultCase f = named("FullMediumInsideBlockOfShrunkenLog");
    f.log = LogKind::blocks;
    f.limit = [above_phase_outputs](const Reference& r) { return above_phase_outputs(r) + 1000; };
    f.codes = {61};
    f.output_log = first(Source::final_log, kAtLimit), f.sorted = count_lines(), f.counts = count_lines();
    add(f);
  }
  // Also with the sorting store taking the entries from the second on (its
  // scratch files are smaller than the shrunken log here): it writes the
  // work files in the ending as the table does.
  for (bool sorted : {false, true}) {
    FaultCase f = named(sorted ? "FullMediumInLastBlockOfShrunkenLogSorted" : "FullMediumInLastBlockOfShrunkenLog");
    f.log = LogKind::blocks;
    if (sorted) f.launch.shrink_budget = 1;
    f.limit = [](const Reference& r) { return static_cast<unsigned long>(r.final_log.size() - 1); };
    f.codes = {61}, f.shown = [](const Reference& r) { return r.console; };
    // The work files are complete before the last block goes out.
    f.output_log = first(Source::final_log, kAtLimit), f.sorted = whole(Source::final_sorted),
    f.counts = whole(Source::final_counts);
    add(f);
  }
  {
    FaultCase f = named("ShrunkenLogJustFits");
    f.log = LogKind::blocks;
    f.limit = [](const Reference& r) { return static_cast<unsigned long>(r.final_log.size()); };
    f.output_log = whole(Source::final_log), f.sorted = whole(Source::final_sorted), f.counts = whole(Source::final_counts);
    add(f);
  }

  // -- "KRENVATO.TMP", the sort's output (before the run) and the name
  // count's input (changed after the sort).
  {
    FaultCase f = named("SortedListIsADirectory");
    f.directories = {kSorted};
    f.codes = {5}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = directory(), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("SortedListNotCreatedInReadOnlyDirectory");
    f.files = {{kOutputLog, ""}, {kCounts, ""}};
    f.modes = {{kOutputLog, 0666}, {kCounts, 0666}, {".", 0555}};
    f.needs = Needs::user;
    f.codes = {5}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = absent(), f.counts = as_set_up();
    add(f);
  }
  // A sorted list the sort cannot replace: the interpreter fails, and the
  // run ends before the old list is counted.
  {
    FaultCase f = named("OldSortedListReadOnly");
    f.files = {{kSorted, "X\r\n"}};
    f.modes = {{kSorted, 0444}};
    f.needs = Needs::user;
    f.codes = {5}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = as_set_up(), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("OldSortedListOnReadOnlyMount");
    f.files = {{kSorted, "X\r\n"}};
    f.launch.before_start = read_only_mount(kSorted);
    f.needs = Needs::mount;
    f.codes = {5}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = as_set_up(), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("SortedListMissingAtCount");
    f.launch.after_sort = "rm " + kSorted;
    f.codes = {53}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = absent(), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("SortedListUnreadableAtCount");
    f.launch.after_sort = "chmod 0 " + kSorted;
    f.needs = Needs::user;
    f.codes = {75}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = whole(Source::sorted_list), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("SortedListIsADirectoryAtCount");
    f.launch.after_sort = "rm " + kSorted + " && mkdir " + kSorted;
    f.codes = {75}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = directory(), f.counts = absent();
    add(f);
  }

  {
    FaultCase f = named("SortedListInDirectoryRemovedAfterSort");
    f.launch.after_sort = kRemoveDirectory;
    f.files_moved = true;
    f.codes = {76}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = whole(Source::sorted_list), f.counts = absent();
    add(f);
  }

  // -- "KRENVATO.TMP", log shrink (rewritten at every entry).
  {
    FaultCase f = named("UpdatedCountsReadOnly");
    f.launch.after_sort = "chmod 0444 " + kSorted;
    f.needs = Needs::user;
    f.codes = {75}, f.shown = names_then_first_entry;
    f.output_log = first(Source::final_log, preamble), f.sorted = whole(Source::sorted_list),
    f.counts = whole(Source::count_file);
    add(f);
  }
  // The updated counts made a link to the input log after the sort: the
  // name count reads the log as its sorted list, the shrink refuses to cut
  // it.
  {
    FaultCase f = named("UpdatedCountsLinkedToInputLogAtShrink");
    f.launch.after_sort = "rm " + kSorted + " && ln -s " + kInputLog + " " + kSorted;
    f.codes = {5}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = unchecked_file(), f.counts = unchecked_file();
    add(f);
  }
  {
    FaultCase f = named("UpdatedCountsOnReadOnlyMount");
    f.launch.after_sort = read_only_mount(kSorted);
    f.needs = Needs::mount;
    f.codes = {70}, f.shown = names_then_first_entry;
    f.output_log = first(Source::final_log, preamble), f.sorted = whole(Source::sorted_list),
    f.counts = whole(Source::count_file);
    add(f);
  }

  // -- "KRENVATO.ANZ", name count (written).
  {
    FaultCase f = named("CountFileReadOnly");
    f.files = {{kCounts, "alt =1\r\n"}};
    f.modes = {{kCounts, 0444}};
    f.needs = Needs::user;
    f.codes = {75}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = whole(Source::sorted_list), f.counts = as_set_up();
    add(f);
  }
  {
    FaultCase f = named("CountFileInReadOnlyDirectory");
    f.files = {{kOutputLog, ""}, {kSorted, ""}};
    f.modes = {{kOutputLog, 0666}, {kSorted, 0666}, {".", 0555}};
    f.needs = Needs::user;
    f.codes = {75}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = whole(Source::sorted_list), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("CountFileIsADirectory");
    f.directories = {kCounts};
    f.codes = {75}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = whole(Source::sorted_list), f.counts = directory();
    add(f);
  }
  {
    FaultCase f = named("CountFileOnReadOnlyMount");
    f.files = {{kCounts, "alt =1\r\n"}};
    f.launch.before_start = read_only_mount(kCounts);
    f.needs = Needs::mount;
    f.codes = {70}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = whole(Source::sorted_list), f.counts = as_set_up();
    add(f);
  }
  {
    FaultCase f = named("CountFileOnFileSystemMadeReadOnlyAfterSort");
    f.launch.after_sort = read_only_mount(".");
    f.needs = Needs::mount;
    f.codes = {70}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = whole(Source::sorted_list), f.counts = absent();
    add(f);
  }
  // A full medium while the name count writes: the names are all different,
  // so the count file is longer than the sorted list, which fits.
  {
    FaultCase f = named("FullMediumInsideBlockOfCountFile");
    f.log = LogKind::unique;
    f.limit = [](const Reference& r) { return static_cast<unsigned long>(r.sorted_list.size()); };
    f.codes = {61}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = whole(Source::sorted_list),
    f.counts = first(Source::count_file, kAtLimit);
    add(f);
  }
  {
    FaultCase f = named("FullMediumInLastBlockOfCountFile");
    f.log = LogKind::unique;
    f.limit = [](const Reference& r) { return static_cast<unsigned long>(r.count_file.size() - 1); };
    f.codes = {61}, f.shown = names_shown;
    f.output_log = whole(Source::name_list), f.sorted = whole(Source::sorted_list),
    f.counts = first(Source::count_file, kAtLimit);
    add(f);
  }

  // -- The sorting store's scratch files in TMPDIR (a budget that makes the
  // sorting store take the entries from the second on): a full medium while
  // it sorts (the sort's scratch files outgrow the file-size limit, which
  // the phase outputs before them fit), and a TMPDIR removed after the name
  // count. The first entry's pass is complete, so the updated counts hold
  // every name and the count file is the name count's; the shrunken log
  // holds what was written before.
  for (std::size_t budget : {std::size_t{1}, std::size_t{4000}}) {
    FaultCase f = named(budget == 1 ? "FullMediumWhileSortingInSmallRuns" : "FullMediumWhileSorting");
    f.log = LogKind::unique;
    f.launch.shrink_budget = budget;
    f.limit = [](const Reference& r) {
      std::size_t most = std::max({r.name_list.size(), r.count_file.size(), r.sorted_list.size()});
      return static_cast<unsigned long>(most + 16);
    };
    f.codes = {61}, f.shown = through_second_entry_name;
    f.output_log = some_of(Source::final_log), f.sorted = count_lines(), f.counts = whole(Source::count_file);
    add(f);
  }
  {
    FaultCase f = named("TmpdirRemovedBeforeSorting");
    f.log = LogKind::unique;
    f.launch.shrink_budget = 1;
    f.launch.after_sort = "rmdir \"$TMPDIR\"";
    f.codes = {76}, f.shown = through_second_entry_name;
    f.output_log = some_of(Source::final_log), f.sorted = count_lines(), f.counts = whole(Source::count_file);
    add(f);
  }

  // -- A full medium during the ending, after another failure: the ending
  // closes the output with its waiting bytes and that fails too; a second
  // report with the same address, one ending.
  {
    FaultCase f = named("FullMediumInEndingAfterOverlongLine");
    f.log = LogKind::long_line;
    f.limit = fixed(60);
    f.codes = {14, 61}, f.shown = names_shown;
    // The run without the limit ends at the same line; its name list is whole.
    f.output_log = first(Source::final_log, kAtLimit), f.sorted = absent(), f.counts = absent();
    add(f);
  }
  {
    FaultCase f = named("FullMediumInEndingAfterReadOnlyUpdatedCounts");
    f.log = LogKind::preamble;
    f.launch.after_sort = "chmod 0444 " + kSorted;
    f.needs = Needs::user;
    f.limit = fixed(200);
    f.codes = {75, 61}, f.shown = names_then_first_entry;
    f.output_log = first(Source::final_log, kAtLimit), f.sorted = whole(Source::sorted_list),
    f.counts = whole(Source::count_file);
    add(f);
  }
  return c;
}

// ---- What the environment permits ----

// Whether a bind mount can be made read-only in a mount namespace of our
// own (root, or a user namespace where that is allowed).
bool read_only_mounts_work() {
  static const bool works = [] {
    Layout l;
    RunOptions o;
    o.cwd = l.run;
    o.args = {"-m"};
    if (::geteuid() != 0) o.args.push_back("-r");
    for (const std::string& a : {std::string("/bin/sh"), std::string("-c"),
                                 read_only_mount(".") + " && ! touch probe 2>/dev/null"})
      o.args.push_back(a);
    o.timeout_seconds = 10;
    return test_support::run_program("/usr/bin/unshare", o).exit_status == 0;
  }();
  return works;
}

// The user for permission checks: nobody when we are root (root is not
// refused by mode bits), nullopt for ourselves; a skip reason when neither
// works.
std::optional<std::string> permission_user(std::optional<uid_t>& user) {
  user = test_support::unprivileged_user_if_root();
  if (!user) return std::nullopt;
  RunOptions o;
  o.as_user = user;
  o.args = {"-c", "exit 0"};
  o.timeout_seconds = 10;
  if (test_support::run_program("/bin/sh", o).exit_status != 0) return "cannot run a program as nobody";
  return std::nullopt;
}

void hand_to(const std::string& dir, uid_t user) {
  if (::lchown(dir.c_str(), user, user) != 0) return;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (::lchown(e.path().c_str(), user, user) != 0) return;
}

// ---- The test ----

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultMatrix, ReportFilesAndEnding) {
  const FaultCase& c = GetParam();
  Launch launch = c.launch;
  launch.mount_namespace = c.needs == Needs::mount;
  if (c.needs == Needs::mount && !read_only_mounts_work())
    GTEST_SKIP() << "no read-only bind mount in a mount namespace of our own (not permitted here)";
  if (c.needs == Needs::user) {
    if (auto reason = permission_user(launch.user)) {
      GTEST_SKIP() << *reason;
    }
  }

  const Reference r = make_reference(c.log == LogKind::none ? LogKind::small : c.log);
  const int reference_status = c.log == LogKind::long_line ? 14 : 0;
  ASSERT_EQ(r.status, reference_status) << r.console;
  if (c.limit) launch.file_size_limit = c.limit(r);

  Layout l;
  const std::string log = c.log == LogKind::none ? std::string() : r.log;
  if (c.log != LogKind::none) test_support::write_file(l.run + "/" + kInputLog, log);
  for (const auto& [name, bytes] : c.files) test_support::write_file(l.run + "/" + name, bytes);
  for (const std::string& d : c.directories) ASSERT_EQ(::mkdir((l.run + "/" + d).c_str(), 0777), 0);
  if (launch.user) hand_to(l.root.path(), *launch.user);
  for (const auto& [name, mode] : c.modes) ASSERT_EQ(::chmod((l.run + "/" + name).c_str(), mode), 0) << name;

  RunResult run = run_tool(l, args_for(c.log), launch);
  // Everything readable again for the checks (when they do not run as root).
  ::chmod(l.run.c_str(), 0777);
  for (const std::string& dir : {l.run, l.gone})
    for (const std::string& name : entries(dir)) {
      std::string path = dir + "/" + name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) ::chmod(path.c_str(), (st.st_mode & 07777) | 0700);
    }
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.signal, 0);
  SCOPED_TRACE("stderr: " + run.err);

  // The reports, one after the other with one address, and nothing after
  // them: the ending ran once. The exit status is that of the last report.
  std::string out = run.out;
  if (c.codes.empty()) {
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(out, r.console);
  } else {
    std::size_t at = out.find(e2e::report_prefix(c.codes.front()));
    ASSERT_NE(at, std::string::npos) << out;
    std::string shown = out.substr(0, at);
    if (c.shown) {
      EXPECT_EQ(shown, c.shown(r));
    } else {
      EXPECT_EQ(r.console.substr(0, shown.size()), shown);
      EXPECT_GT(shown.size(), r.names_console.size()) << "the third phase had begun";
    }
    std::optional<std::string> address;
    std::size_t pos = at;
    for (Code code : c.codes) {
      std::string prefix = e2e::report_prefix(code);
      ASSERT_EQ(out.compare(pos, prefix.size(), prefix), 0) << "report " << code << " in: " << out.substr(at);
      pos += prefix.size();
      std::string here = out.substr(pos, 9);
      EXPECT_TRUE(std::regex_match(here, std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << here;
      if (address) {
        EXPECT_EQ(here, *address) << "a report of the ending carries the address of its start";
      }
      address = here;
      pos += 9;
      ASSERT_EQ(out.compare(pos, 2, "\r\n"), 0);
      pos += 2;
    }
    EXPECT_EQ(out.substr(pos), "") << "after the reports";
    EXPECT_EQ(run.exit_status, c.codes.back());
    EXPECT_NE(run.exit_status, 0);
  }
  const std::string prompt = messages::message(messages::kMsgKeyPrompt);
  std::size_t prompts = 0;
  for (std::size_t p = out.find(prompt); p != std::string::npos; p = out.find(prompt, p + 1)) ++prompts;
  EXPECT_LE(prompts, 1u);

  // The files.
  const std::string files = c.files_moved ? l.gone : l.run;
  const std::string input = c.files_moved || c.input_moved ? l.gone : l.run;
  if (c.log == LogKind::none)
    EXPECT_FALSE(read_if_file(input + "/" + kInputLog).has_value());
  else
    EXPECT_EQ(read_if_file(input + "/" + kInputLog), log) << "the input log is never changed";
  auto setup = [&c](const std::string& name) {
    auto it = c.files.find(name);
    return it == c.files.end() ? std::string() : it->second;
  };
  check_file(kOutputLog, files + "/" + kOutputLog, c.output_log, r, setup(kOutputLog), launch.file_size_limit);
  check_file(kSorted, files + "/" + kSorted, c.sorted, r, setup(kSorted), launch.file_size_limit);
  check_file(kCounts, files + "/" + kCounts, c.counts, r, setup(kCounts), launch.file_size_limit);

  // Nothing else is left: no file of the sort's in TMPDIR, no stray file in
  // the directory.
  EXPECT_EQ(entries(l.tmp), std::vector<std::string>{});
  const std::set<std::string> own{kInputLog, kOutputLog, kSorted, kCounts};
  for (const std::string& dir : {l.run, l.gone})
    for (const std::string& name : entries(dir)) EXPECT_TRUE(own.count(name)) << dir << "/" << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultMatrix, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

}  // namespace
