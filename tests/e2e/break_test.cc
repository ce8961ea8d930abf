// End-to-end: break signals at random moments of a whole run on the stream
// route. A first run, left alone, gives the run's length and its bytes; then
// SIGINT and SIGTERM go to the tool at moments spread over that length. After
// each, the run has ended with status 130 and "*Unterbrochen*" right after a
// complete console item, and every file is in a state that the run leaves
// between two statement checks: the input log unchanged, the name list or the
// shrunken log as far as the console shows the run had come, the work files
// in one of their states, no scratch file of the sort, no process of the run.
//
// The signal goes to the tool's process alone. While the sort command runs
// the tool passes it on to the command, which ends; the run then ends as a
// break. In the moments right before and after the command the tool leaves
// the interrupt key to the command, so a SIGINT sent then leaves the run
// going to its normal end; /proc and the files on disk tell the test
// whether the signal met the tool there, or after it had handed back its
// handlers at the end.
//
// KRENVATO_BREAK_SEED chooses the moments; the seed is shown on failure.
//
// A second test ends a run of a small log at each of its statement checks
// in turn (the tool's test seam KRENVATO_BREAK_AT_CHECK), with each of the
// three count stores: every one of those runs must end as above, and
// together they must reach every break point the run has, after each
// console item but the two numbers of a decision, which stand with their
// labels.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "messages/messages.h"
#include "tests/support/proc_probe.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::has_ended;
using test_support::read_proc;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::ScratchDir;

const std::string kCrLf = "\r\n";
const std::string kSeparator = "======== Sicherung ========";
constexpr int kEntries = 3500;
constexpr int kNames = 500;
constexpr int kKeepLimit = 2;
constexpr int kInterrupts = 20;
constexpr int kTerminations = 4;

std::string lines(const std::vector<std::string>& ls) {
  std::string out;
  for (const std::string& l : ls) out += l + kCrLf;
  return out;
}

// ---------------------------------------------------------------------------
// The log and what a whole run makes of it.

struct Entry {
  std::string name;
  std::vector<std::string> body;
};

// decision_number: the count and the limit of a decision, which no break
// parts from the label that follows.
enum class Kind { banner, keep_limit, scan_name, scan_blank, shrink_name, decision, decision_number, verdict };

// One console item: what one print operation places, without the line end
// that placement may put in front of it.
struct Item {
  Kind kind;
  std::string text;
};

struct Model {
  std::string log;
  std::vector<std::string> preamble;
  std::vector<Entry> entries;
  std::vector<Item> items;
  std::string name_list;
  std::string sorted_list;
  std::vector<std::string> distinct;  // sorted distinct names
  std::map<std::string, int> totals;  // entries per name
  std::vector<bool> kept;             // per entry
  std::string shrunken_log;
  // Bytes of the shrunken log written before entry m (1-based), for m up to
  // entries + 1.
  std::vector<std::size_t> shrunken_before;
  // The work files after a whole run: the counts before the last entry and
  // after it.
  std::string final_counts;
  std::string final_updated_counts;

  // The count file after the first k entries have counted their names down.
  std::string counts_after(std::size_t k) const {
    std::map<std::string, int> left = totals;
    for (std::size_t i = 0; i < k; ++i) --left[entries[i].name];
    std::string out;
    for (const std::string& n : distinct) out += n + " =" + std::to_string(left.at(n)) + kCrLf;
    return out;
  }
};

std::string number_field(int n) { return std::string(" ") + std::to_string(n) + " "; }

Model make_model(int entry_count = kEntries, int name_count = kNames) {
  Model m;
  std::mt19937 random(20060922);
  std::uniform_int_distribution<int> pick_name(0, name_count - 1);
  std::uniform_int_distribution<int> body_lines(0, 3);
  m.preamble = {"Vorspann der Sicherung", "zweite Zeile"};
  for (int i = 0; i < entry_count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "C:\\DATEN\\F%04d.TXT", pick_name(random));
    Entry e{name, {}};
    int n = body_lines(random);
    for (int b = 0; b < n; ++b) e.body.push_back("Zeile " + std::to_string(i) + "." + std::to_string(b));
    m.entries.push_back(e);
  }

  std::vector<std::string> log{kSeparator};
  log.insert(log.end(), m.preamble.begin(), m.preamble.end());
  for (const Entry& e : m.entries) {
    log.push_back(kSeparator);
    log.push_back("Datei: " + e.name);
    log.insert(log.end(), e.body.begin(), e.body.end());
  }
  m.log = lines(log);

  std::vector<std::string> names;
  for (const Entry& e : m.entries) {
    names.push_back(e.name);
    ++m.totals[e.name];
  }
  m.name_list = lines(names);
  std::sort(names.begin(), names.end());
  m.sorted_list = lines(names);
  for (const auto& [name, count] : m.totals) m.distinct.push_back(name);

  using messages::text::banner_author;
  using messages::text::banner_title;
  using messages::text::banner_web;
  for (const std::string& b : {banner_title(), banner_author(), banner_web()})
    m.items.push_back({Kind::banner, b + kCrLf});
  m.items.push_back({Kind::keep_limit, messages::text::limit_label()});
  m.items.push_back({Kind::keep_limit, number_field(kKeepLimit)});
  m.items.push_back({Kind::keep_limit, kCrLf});
  for (const Entry& e : m.entries) {
    m.items.push_back({Kind::scan_name, e.name});
    m.items.push_back({Kind::scan_blank, " "});
  }

  std::map<std::string, int> left = m.totals;
  m.shrunken_log = lines(m.preamble);
  m.shrunken_before.assign(2, m.shrunken_log.size());  // [0] unused
  for (const Entry& e : m.entries) {
    int remaining = left[e.name]--;
    bool keep = remaining <= kKeepLimit;
    m.kept.push_back(keep);
    m.items.push_back({Kind::shrink_name, e.name + " "});
    m.items.push_back({Kind::decision, messages::text::found_has()});
    m.items.push_back({Kind::decision_number, number_field(remaining)});
    m.items.push_back({Kind::decision, messages::text::entries_max()});
    m.items.push_back({Kind::decision_number, number_field(kKeepLimit)});
    m.items.push_back({Kind::decision, messages::text::entries_comma()});
    m.items.push_back({Kind::verdict, (keep ? messages::text::logged() : messages::text::not_logged()) + kCrLf});
    if (keep) m.shrunken_log += lines({kSeparator, "Datei: " + e.name}) + lines(e.body);
    m.shrunken_before.push_back(m.shrunken_log.size());
  }
  m.final_counts = m.counts_after(m.entries.size() - 1);
  m.final_updated_counts = m.counts_after(m.entries.size());
  return m;
}

// Where each item of the model ends in the console output of a whole run, a
// line end that placement put in front of an item counting as the item's.
// Empty when the output is not the model's items.
std::vector<std::size_t> item_ends(const Model& m, const std::string& out) {
  std::vector<std::size_t> ends;
  std::size_t at = 0;
  for (const Item& item : m.items) {
    if (out.compare(at, item.text.size(), item.text) == 0) {
      at += item.text.size();
    } else if (out.compare(at, 2 + item.text.size(), kCrLf + item.text) == 0) {
      at += 2 + item.text.size();
    } else {
      ADD_FAILURE() << "console output differs from the items at byte " << at << " (item " << ends.size()
                    << "): " << out.substr(at, 80);
      return {};
    }
    ends.push_back(at);
  }
  if (at != out.size()) ADD_FAILURE() << "console output goes on after the last item: " << out.substr(at, 80);
  return ends;
}

// ---------------------------------------------------------------------------
// The process as /proc shows it.

// How the process stood towards a signal when it was looked at; unknown
// while /proc does not tell (during the exec).
enum class Disposition { caught, ignored, default_action, ended, unknown };

std::optional<std::uint64_t> status_mask(const std::string& status, const std::string& field) {
  std::size_t at = status.find("\n" + field + ":");
  if (at == std::string::npos) return std::nullopt;
  return std::strtoull(status.c_str() + at + field.size() + 2, nullptr, 16);
}

Disposition disposition(pid_t pid, int signal_number) {
  if (has_ended(pid)) return Disposition::ended;
  std::string status = read_proc("/proc/" + std::to_string(pid) + "/status");
  std::uint64_t bit = std::uint64_t{1} << (signal_number - 1);
  std::optional<std::uint64_t> ignored = status_mask(status, "SigIgn");
  std::optional<std::uint64_t> caught = status_mask(status, "SigCgt");
  if (!ignored || !caught) return Disposition::unknown;
  if (*ignored & bit) return Disposition::ignored;
  if (*caught & bit) return Disposition::caught;
  return Disposition::default_action;
}

bool runs_the_tool(pid_t pid) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  return !ec && std::filesystem::equivalent(exe, test_support::krenvato_exe(), ec);
}

// Waits until the tool has its break handlers; false when it never gets
// them. From then on a break signal is the run's business.
bool wait_for_break_handlers(pid_t pid) {
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    if (runs_the_tool(pid) && disposition(pid, SIGINT) == Disposition::caught) return true;
    if (has_ended(pid)) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

// Processes of the session that the runner gave the tool, which bears the
// tool's process id: the interpreter and the sort, if any were left
// running. A process of the tool's own program is none of them (the
// sanitizers' leak check runs in a clone of the tool that may outlive it
// briefly), nor is a zombie: the leak check's clone of an interpreter or a
// sort that the passed-on signal ended during that check is left to the
// system to reap, and runs nothing.
std::vector<std::string> session_members(pid_t session) {
  std::vector<std::string> members;
  for (const test_support::SessionProcess& p : test_support::session_processes(session)) {
    if (p.state == "Z") continue;
    std::error_code exe_error;
    auto exe = std::filesystem::read_symlink(p.dir / "exe", exe_error);
    if (!exe_error && std::filesystem::equivalent(exe, test_support::krenvato_exe(), exe_error)) continue;
    members.push_back(std::to_string(p.pid) + " " + exe.string());
  }
  return members;
}

// ---------------------------------------------------------------------------
// The runs.

struct Files {
  std::optional<std::string> log, output, sorted, counts;
};

std::optional<std::string> read_if_there(const ScratchDir& dir, const std::string& name) {
  if (!dir.exists(name)) return std::nullopt;
  return dir.read(name);
}

struct ToolRun {
  RunResult result;
  Files files;
  bool scratch_left = false;
  std::vector<std::string> left_over;
  // The good run: from the break handlers to the end of the process.
  Clock::duration length{};
  // A broken run: the signal was sent, and how the tool stood before and
  // right after it.
  bool sent = false;
  Disposition before = Disposition::ended, after = Disposition::ended;
  // Whether the signal came between the end of the name scan (the name list
  // whole on disk) and the count file's creation: around the sort.
  bool around_sort = false;
  // Whether the name list was whole right after the signal, though not
  // before it: the test shares the processors with the tool, and the scan
  // may have ended between the look and the signal, so it cannot say on
  // which side of the scan's end the signal came.
  bool scan_end_unclear = false;
  // The same at the sort's end: the count file there right after the
  // signal, though not before it. The signal may have gone to a sort that
  // was ending, and the count pass begun before the look after it.
  bool sort_end_unclear = false;
  // Whether the files were in their final states right after the signal:
  // it may have come after the run's last statement checks.
  bool finished = false;
};

std::optional<std::uintmax_t> size_of(const std::string& path) {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

bool holds(const std::string& path, const std::string& bytes) {
  if (size_of(path) != bytes.size()) return false;
  return test_support::read_file(path) == bytes;
}

// What a run left in its directory: the four files, and whether the sort
// left scratch files in its TMPDIR.
void take_files(const ScratchDir& dir, ToolRun& run) {
  run.files = {read_if_there(dir, "PUSALIDE.LOG"), read_if_there(dir, "KRENVATO.LOG"),
               read_if_there(dir, "KRENVATO.TMP"), read_if_there(dir, "KRENVATO.ANZ")};
  run.scratch_left = !std::filesystem::is_empty(dir.file("tmp"));
}

// A run in a fresh directory. With a signal, it is sent `moment` after the
// tool has installed its break handlers.
ToolRun run_tool(const Model& model, std::optional<int> signal_number, Clock::duration moment) {
  ScratchDir dir;
  dir.write("PUSALIDE.LOG", model.log);
  std::filesystem::create_directory(dir.file("tmp"));
  ToolRun run;
  RunOptions o;
  o.cwd = dir.path();
  o.args = {std::to_string(kKeepLimit)};
  o.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "TMPDIR=" + dir.file("tmp")};
  if (const char* sanitizer = std::getenv("ASAN_OPTIONS")) o.env->push_back(std::string("ASAN_OPTIONS=") + sanitizer);
  o.timeout_seconds = 60;
  pid_t tool = 0;
  o.while_running = [&](pid_t pid) {
    tool = pid;
    if (!wait_for_break_handlers(pid)) return;
    Clock::time_point start = Clock::now();
    if (!signal_number) {
      siginfo_t info{};
      ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
      run.length = Clock::now() - start;
      return;
    }
    std::this_thread::sleep_until(start + moment);
    // What held before the signal holds at it for the name list, which only
    // grows to its whole size; what is seen after the signal held at it for
    // the count file's absence and for a state the run never leaves again.
    bool scanned = size_of(dir.file("KRENVATO.LOG")) == model.name_list.size();
    bool counting = size_of(dir.file("KRENVATO.ANZ")).has_value();
    run.before = disposition(pid, *signal_number);
    run.sent = ::kill(pid, *signal_number) == 0;
    run.after = disposition(pid, *signal_number);
    run.around_sort = scanned && !size_of(dir.file("KRENVATO.ANZ"));
    run.scan_end_unclear = !scanned && size_of(dir.file("KRENVATO.LOG")) == model.name_list.size() &&
                           !size_of(dir.file("KRENVATO.ANZ"));
    run.sort_end_unclear = scanned && !counting && size_of(dir.file("KRENVATO.ANZ")).has_value();
    run.finished = size_of(dir.file("KRENVATO.LOG")) == model.shrunken_log.size() &&
                   holds(dir.file("KRENVATO.ANZ"), model.final_counts) &&
                   holds(dir.file("KRENVATO.TMP"), model.final_updated_counts);
  };
  run.result = test_support::run_program(test_support::krenvato_exe(), o);
  if (tool > 0) run.left_over = session_members(tool);
  take_files(dir, run);
  return run;
}

// The good run's bytes, and where its items end.
struct Reference {
  ToolRun run;
  std::vector<std::size_t> ends;
};

const Model& model() {
  static const Model m = make_model();
  return m;
}

bool is_line_prefix(const std::string& whole, const std::string& part) {
  return whole.compare(0, part.size(), part) == 0 && (part.empty() || part.ends_with(kCrLf));
}

// What the console shows of a run that a break ended after `shown` items.
struct Progress {
  std::size_t shown = 0;
  std::size_t scan_names = 0;  // name items of the first phase
  bool scan_blank_last = false;
  std::size_t shrink_names = 0;  // name items of the third phase
  std::size_t verdicts = 0;
};

Progress progress_after(const Model& m, std::size_t shown) {
  Progress p;
  p.shown = shown;
  for (std::size_t i = 0; i < shown; ++i) {
    Kind k = m.items[i].kind;
    if (k == Kind::scan_name) ++p.scan_names;
    if (k == Kind::shrink_name) ++p.shrink_names;
    if (k == Kind::verdict) ++p.verdicts;
    p.scan_blank_last = k == Kind::scan_blank;
  }
  return p;
}

// The output file before the third phase: the name list as far as the
// first phase had written it. A name is written after its blank is shown.
void expect_name_list_state(const Model& m, const Progress& p, const std::optional<std::string>& output) {
  bool scan_done = p.scan_names == m.entries.size() && p.scan_blank_last;
  if (!output) {
    EXPECT_EQ(p.scan_names, 0u) << "no name list, yet names were shown";
    return;
  }
  if (scan_done && *output != m.name_list && is_line_prefix(m.shrunken_log, *output) &&
      output->size() <= m.shrunken_before[1]) {
    return;  // the third phase has begun: the preamble, as far as it came
  }
  ASSERT_TRUE(is_line_prefix(m.name_list, *output)) << "name list is no prefix of the whole one";
  std::size_t written = static_cast<std::size_t>(std::count(output->begin(), output->end(), '\n'));
  std::size_t shown = p.scan_names;
  bool consistent = p.scan_blank_last ? written == shown || written + 1 == shown
                                      : written + 1 == shown || (shown == 0 && written == 0);
  EXPECT_TRUE(consistent) << written << " names written, " << shown << " shown";
}

// The shrunken log once the third phase shows entries: everything of the
// entries before the one shown last, and of that one its separator and
// marker line once it is shown kept, then any of its body lines.
void expect_shrunken_log_state(const Model& m, const Progress& p, const std::optional<std::string>& output) {
  ASSERT_TRUE(output) << "no shrunken log";
  ASSERT_TRUE(is_line_prefix(m.shrunken_log, *output)) << "shrunken log is no prefix of the good run's";
  std::size_t entry = p.shrink_names;
  std::size_t low = m.shrunken_before[entry];
  std::size_t high = low;
  if (p.verdicts == entry) {
    high = m.shrunken_before[entry + 1];
    if (m.kept[entry - 1]) low += kSeparator.size() + 2 + 7 + m.entries[entry - 1].name.size() + 2;
  }
  EXPECT_GE(output->size(), low) << "entry " << entry << ": bytes lost";
  EXPECT_LE(output->size(), high) << "entry " << entry << ": bytes of a later entry";
}

// The work files: before the sort none; after it the sorted list and the
// count file as far as the second phase wrote it (a name may wait for its
// count); in the third phase the counts before the entry being handled (k)
// and the updated counts as far as its pass had come, or both the counts
// after the entry before (the pass's copy made). k is the entry shown
// last or the one before it, whose pass the break may have preceded.
void expect_work_file_state(const Model& m, const Progress& p, const Files& f) {
  if (p.shrink_names == 0) {
    if (!f.sorted) {
      EXPECT_FALSE(f.counts) << "count file without a sorted list";
      return;
    }
    // A break while the sort runs reaches the sort too, which may leave
    // its list unfinished, even inside a line; nothing is counted from it
    // then.
    if (!f.counts) {
      EXPECT_EQ(m.sorted_list.compare(0, f.sorted->size(), *f.sorted), 0) << "sorted list no prefix of the whole one";
      return;
    }
    EXPECT_TRUE(*f.sorted == m.sorted_list) << "sorted list not whole";
    std::string first = m.counts_after(0);
    ASSERT_EQ(first.compare(0, f.counts->size(), *f.counts), 0) << "count file no prefix of the whole one";
    EXPECT_TRUE(f.counts->empty() || f.counts->ends_with(kCrLf) || first.compare(f.counts->size(), 2, " =") == 0)
        << "count file cut inside a name";
    return;
  }
  ASSERT_TRUE(f.sorted && f.counts) << "work files missing in the third phase";
  std::size_t k = p.shrink_names;
  bool before_pass = *f.counts == (k >= 2 ? m.counts_after(k - 2) : m.counts_after(0)) &&
                     *f.sorted == (k >= 2 ? m.counts_after(k - 1) : m.sorted_list);
  bool in_pass = *f.counts == m.counts_after(k - 1) && is_line_prefix(m.counts_after(k), *f.sorted);
  // The file store's pass begins by copying the updated counts over the
  // count file, before the updated counts are begun anew.
  bool copied = k >= 2 && *f.counts == m.counts_after(k - 1) && *f.sorted == m.counts_after(k - 1);
  EXPECT_TRUE(before_pass || in_pass || copied) << "work files in no state of entry " << k;
}

void expect_broken_run(const Model& m, const Reference& ref, const ToolRun& run) {
  const std::string& out = run.result.out;
  const std::string& broken = messages::message(messages::kMsgBreak);
  ASSERT_TRUE(out.ends_with(broken)) << "no break message at the end: "
                                     << out.substr(out.size() - std::min<std::size_t>(out.size(), 80));
  std::string before = out.substr(0, out.size() - broken.size());
  ASSERT_EQ(ref.run.result.out.compare(0, before.size(), before), 0) << "console output no prefix of the good run's";
  std::size_t shown = 0;
  if (!before.empty()) {
    auto at = std::find(ref.ends.begin(), ref.ends.end(), before.size());
    ASSERT_NE(at, ref.ends.end()) << "break message inside an item: ..."
                                  << before.substr(before.size() - std::min<std::size_t>(before.size(), 60));
    shown = static_cast<std::size_t>(at - ref.ends.begin()) + 1;
  }
  Progress p = progress_after(m, shown);
  SCOPED_TRACE("break after item " + std::to_string(shown) + " of " + std::to_string(m.items.size()));
  if (p.shrink_names == 0)
    expect_name_list_state(m, p, run.files.output);
  else
    expect_shrunken_log_state(m, p, run.files.output);
  expect_work_file_state(m, p, run.files);
}

// A run that the signal did not break went to its end: the good run's bytes.
void expect_whole_run(const Reference& ref, const ToolRun& run) {
  EXPECT_TRUE(run.result.out == ref.run.result.out) << "console output differs from the good run's";
  EXPECT_TRUE(run.files.output == ref.run.files.output) << "shrunken log differs";
  EXPECT_TRUE(run.files.sorted == ref.run.files.sorted) << "KRENVATO.TMP differs";
  EXPECT_TRUE(run.files.counts == ref.run.files.counts) << "KRENVATO.ANZ differs";
}

std::string name_of(Disposition d) {
  switch (d) {
    case Disposition::caught:
      return "caught";
    case Disposition::ignored:
      return "ignored";
    case Disposition::default_action:
      return "default";
    case Disposition::ended:
      return "ended";
    case Disposition::unknown:
      return "unknown";
  }
  return "?";
}

void PrintTo(Disposition d, std::ostream* os) { *os << name_of(d); }

TEST(BreakSignals, AtRandomMomentsEndTheRunBetweenItemsWithFilesConsistent) {
  const Model& m = model();
  Reference ref;
  ref.run = run_tool(m, std::nullopt, {});
  ASSERT_EQ(ref.run.result.exit_status, 0) << ref.run.result.out.substr(0, 400);
  ASSERT_GT(ref.run.length.count(), 0) << "the good run never had its break handlers";
  ref.ends = item_ends(m, ref.run.result.out);
  ASSERT_FALSE(ref.ends.empty());
  ASSERT_TRUE(ref.run.files.output == m.shrunken_log) << "good run's shrunken log differs";
  ASSERT_TRUE(ref.run.files.sorted == m.final_updated_counts) << "good run's KRENVATO.TMP differs";
  ASSERT_TRUE(ref.run.files.counts == m.final_counts) << "good run's KRENVATO.ANZ differs";

  unsigned seed = std::random_device{}();
  if (const char* s = std::getenv("KRENVATO_BREAK_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  SCOPED_TRACE("KRENVATO_BREAK_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  // One moment in each of as many equal slices of the good run's length as
  // there are signals, at a random place in its slice.
  std::vector<int> signals(kInterrupts, SIGINT);
  signals.insert(signals.end(), kTerminations, SIGTERM);
  std::shuffle(signals.begin(), signals.end(), random);
  const double length_us = std::chrono::duration<double, std::micro>(ref.run.length).count();
  const double slice = length_us / static_cast<double>(signals.size());
  std::uniform_real_distribution<double> within(0.0, 1.0);
  int broken_runs = 0;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    int signal_number = signals[i];
    auto moment = std::chrono::microseconds(static_cast<long long>(slice * (static_cast<double>(i) + within(random))));
    SCOPED_TRACE(std::string(signal_number == SIGINT ? "SIGINT" : "SIGTERM") + " at " + std::to_string(moment.count()) +
                 " us of " +
                 std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(ref.run.length).count()));
    // On a busy machine the test may look at the tool only after its run;
    // such a run is run again.
    // So is a run that ended normally after a signal that came at the
    // scan's end or at the sort's, too close to it to tell whether the sort
    // had begun or ended.
    // A run of a few milliseconds on a processor shared with other tests
    // may end before the test is scheduled to send the signal several
    // times in a row: a run whose signal was not sent is tried more often.
    ToolRun run = run_tool(m, signal_number, moment);
    for (int again = 0; again < 8 && !run.result.timed_out && run.result.exit_status == 0 &&
                        (!run.sent || (again < 3 && (run.scan_end_unclear || run.sort_end_unclear)));
         ++again)
      run = run_tool(m, signal_number, moment);
    ASSERT_FALSE(run.result.timed_out) << "the run hangs";
    ASSERT_TRUE(run.sent) << "the signal was not sent; status " << run.result.exit_status;
    SCOPED_TRACE("tool before the signal: " + name_of(run.before) + ", after: " + name_of(run.after));
    EXPECT_TRUE(run.files.log == m.log) << "input log changed";
    EXPECT_FALSE(run.scratch_left) << "the sort left scratch files";
    EXPECT_TRUE(run.left_over.empty()) << "processes of the run left: " << run.left_over.front();
    if (run.result.exit_status == 130) {
      ++broken_runs;
      expect_broken_run(m, ref, run);
      continue;
    }
    // Not broken: the signal came where the tool does not take a break
    // (SIGINT in the moments before and after the sort, when the tool
    // leaves the interrupt key to the command, or passed on to a sort that
    // was ending by itself), or after the run's last statement check (once the tool has
    // handed back its handlers, the process ends by the signal, or had
    // already ended).
    bool in_command = signal_number == SIGINT &&
                      (run.before == Disposition::ignored || run.after == Disposition::ignored || run.around_sort);
    bool after_checks = run.finished || run.before == Disposition::ended || run.before == Disposition::default_action ||
                        run.after == Disposition::ended || run.after == Disposition::default_action;
    bool ended_by_signal = run.result.signal == signal_number;
    bool handed_back = run.before == Disposition::ended || run.before == Disposition::default_action ||
                       run.after == Disposition::ended || run.after == Disposition::default_action;
    EXPECT_TRUE((run.result.exit_status == 0 && (in_command || after_checks)) || (ended_by_signal && handed_back))
        << "status " << run.result.exit_status << ", signal " << run.result.signal
        << ": the break was lost; the console ended with:\n"
        << run.result.out.substr(run.result.out.size() - std::min<std::size_t>(run.result.out.size(), 400))
        << "\nits standard error:\n" << run.result.err.substr(0, 4000);
    expect_whole_run(ref, run);
  }
  EXPECT_GT(broken_runs, 0);
}

// A run started with SIGHUP and SIGINT ignored (nohup, a background job of a
// shell without job control) keeps them ignored: they do not break it.
// SIGTERM, which was not ignored, still does.
struct IgnoringStart {
  RunResult result;
  std::string output;
  Disposition interrupt = Disposition::unknown, hang_up = Disposition::unknown;
  bool looked_at = false;  // the tool was seen with its break handlers
};

IgnoringStart run_ignoring_hup_and_int(const Model& m, const std::vector<int>& signals) {
  ScratchDir dir;
  dir.write("PUSALIDE.LOG", m.log);
  RunOptions o;
  o.cwd = dir.path();
  o.args = {"-c", "trap '' HUP INT; exec " + test_support::krenvato_exe() + " " + std::to_string(kKeepLimit)};
  if (const char* sanitizer = std::getenv("ASAN_OPTIONS"))
    o.env = std::vector<std::string>{"PATH=/usr/bin:/bin", std::string("ASAN_OPTIONS=") + sanitizer};
  IgnoringStart run;
  o.while_running = [&](pid_t pid) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline && !has_ended(pid)) {
      if (runs_the_tool(pid) && disposition(pid, SIGTERM) == Disposition::caught) {
        run.interrupt = disposition(pid, SIGINT);
        run.hang_up = disposition(pid, SIGHUP);
        run.looked_at = run.interrupt != Disposition::ended;
        for (int signal_number : signals) ::kill(pid, signal_number);
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  };
  run.result = test_support::run_program("/bin/sh", o);
  if (dir.exists("KRENVATO.LOG")) run.output = dir.read("KRENVATO.LOG");
  return run;
}

TEST(BreakSignals, SignalsIgnoredAtTheStartStayIgnored) {
  const Model& m = model();
  // On a busy machine the test may look at the tool only after its run;
  // such a run is run again.
  IgnoringStart run = run_ignoring_hup_and_int(m, {SIGHUP, SIGINT});
  for (int again = 0; again < 3 && !run.looked_at; ++again) run = run_ignoring_hup_and_int(m, {SIGHUP, SIGINT});
  ASSERT_TRUE(run.looked_at);
  EXPECT_EQ(run.interrupt, Disposition::ignored);
  EXPECT_EQ(run.hang_up, Disposition::ignored);
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_EQ(run.result.out.find(messages::message(messages::kMsgBreak)), std::string::npos);
  EXPECT_TRUE(run.output == m.shrunken_log) << "shrunken log differs from the good run's";

  // The SIGTERM may come after the run's last statement check when the
  // test looked at the run late (a processor shared with other tests): the
  // run then ends normally, and is run again; a SIGTERM that is lost ends
  // every run normally.
  IgnoringStart terminated = run_ignoring_hup_and_int(m, {SIGTERM});
  for (int again = 0; again < 5 && (!terminated.looked_at || terminated.result.exit_status == 0); ++again)
    terminated = run_ignoring_hup_and_int(m, {SIGTERM});
  ASSERT_TRUE(terminated.looked_at);
  EXPECT_EQ(terminated.result.exit_status, 130);
  EXPECT_TRUE(terminated.result.out.ends_with(messages::message(messages::kMsgBreak)));
}

// ---------------------------------------------------------------------------
// A break at every statement check.

// The run of the small log broken at its n-th statement check (0: not
// broken), by the tool with the given count budget ("" for its own).
ToolRun run_at_check(const Model& m, const std::string& budget, unsigned long n) {
  ScratchDir dir;
  dir.write("PUSALIDE.LOG", m.log);
  std::filesystem::create_directory(dir.file("tmp"));
  RunOptions o;
  o.cwd = dir.path();
  o.args = {std::to_string(kKeepLimit)};
  std::string sort_directory = std::filesystem::path(test_support::msort_exe()).parent_path();
  o.env = std::vector<std::string>{"PATH=" + sort_directory + ":/usr/bin:/bin", "TMPDIR=" + dir.file("tmp"),
                                   "COMSPEC=" + test_support::kcmd_exe(),
                                   "KRENVATO_BREAK_AT_CHECK=" + std::to_string(n)};
  if (!budget.empty()) o.env->push_back("KRENVATO_BUDGET=" + budget);
  if (const char* sanitizer = std::getenv("ASAN_OPTIONS")) o.env->push_back(std::string("ASAN_OPTIONS=") + sanitizer);
  o.timeout_seconds = 60;
  ToolRun run;
  run.result = test_support::run_program(test_support::krenvato_budget_exe(), o);
  take_files(dir, run);
  return run;
}

struct Store {
  const char* name;
  std::string budget;
};

void PrintTo(const Store& store, std::ostream* os) { *os << store.name; }

class BreakAtEveryCheck : public ::testing::TestWithParam<Store> {};

TEST_P(BreakAtEveryCheck, EndsBetweenEffectsAndReachesEveryBreakPoint) {
  const Model m = make_model(9, 3);
  const std::string& budget = GetParam().budget;
  Reference ref;
  ref.run = run_at_check(m, budget, 0);
  ASSERT_EQ(ref.run.result.exit_status, 0) << ref.run.result.out.substr(0, 400);
  ref.ends = item_ends(m, ref.run.result.out);
  ASSERT_FALSE(ref.ends.empty());
  ASSERT_TRUE(ref.run.files.output == m.shrunken_log) << "good run's shrunken log differs";

  const std::string& broken = messages::message(messages::kMsgBreak);
  std::set<std::size_t> reached;  // items shown before a break
  unsigned long n = 1;
  for (;; ++n) {
    ASSERT_LT(n, 100000u) << "the run never ends";
    SCOPED_TRACE("break at check " + std::to_string(n));
    ToolRun run = run_at_check(m, budget, n);
    ASSERT_FALSE(run.result.timed_out) << "the run hangs";
    EXPECT_TRUE(run.files.log == m.log) << "input log changed";
    EXPECT_FALSE(run.scratch_left) << "the sort left scratch files";
    if (run.result.exit_status == 0) {
      expect_whole_run(ref, run);  // the check came after the run's last one
      break;
    }
    ASSERT_EQ(run.result.exit_status, 130) << run.result.out.substr(0, 400);
    expect_broken_run(m, ref, run);
    std::size_t before = run.result.out.size() - broken.size();
    auto at = std::find(ref.ends.begin(), ref.ends.end(), before);
    reached.insert(before == 0 ? 0 : static_cast<std::size_t>(at - ref.ends.begin()) + 1);
    if (HasFatalFailure()) return;
  }
  for (std::size_t shown = 0; shown <= m.items.size(); ++shown) {
    bool joined = shown > 0 && m.items[shown - 1].kind == Kind::decision_number;
    EXPECT_EQ(reached.count(shown) == 1, !joined)
        << (joined ? "a break parted item " : "no break after item ") << shown << " of " << m.items.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, BreakAtEveryCheck,
                         ::testing::Values(Store{"file", "0"}, Store{"table", ""}, Store{"sorting", "1"}),
                         [](const ::testing::TestParamInfo<Store>& store) { return std::string(store.param.name); });

}  // namespace
