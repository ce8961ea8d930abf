// End-to-end: the fault sweep. Whole runs of the fault builds of the tool,
// its interpreter and the sort (tests/support/fault_seam.cc), each with one
// system call failed: every call of every kind that a normal run of the
// example log makes, in each of the three programs, in turn, with an errno
// the system gives for that kind, and once more with EINTR for the calls
// that are made again when a signal interrupts them.
//
// Every run is held to the same rules: it ends by itself (no signal, no
// hang), PUSALIDE.LOG is unchanged, no scratch file is left in TMPDIR and
// no stray file in the directory, and either it ends with status 0 and the
// console and the three work files of the normal run, or with a report as
// its last line and the status of that report. An interrupted call made
// again must give the normal run.
//
// The outcomes are printed as a table, kind by kind: the N of the failed
// call and what the run ended with.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "messages/messages.h"
#include "services/ending.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunOptions;
using test_support::RunResult;

const std::string kInputLog = "PUSALIDE.LOG";
const std::vector<std::string> kWorkFiles = {"KRENVATO.LOG", "KRENVATO.TMP", "KRENVATO.ANZ"};
const std::vector<std::string> kPrograms = {"krenvato", "kcmd", "msort"};

std::string fault_program(const std::string& name) { return std::string(FAULT_PROGRAMS_DIR) + "/" + name; }

std::string example_log() { return test_support::read_file(std::string(KRENVATO_SOURCE_DIR) + "/examples/PUSALIDE.LOG"); }

// What each kind fails with: an errno the system gives for it.
struct KindErrno {
  std::string kind;
  std::string error;
  bool retried_on_eintr;  // an interrupted call is made again
};
const std::vector<KindErrno> kKinds = {
    {"open", "EMFILE", true},     {"read", "EIO", true},         {"write", "ENOSPC", true},
    {"close", "EIO", true},       {"stat", "EIO", true},         {"truncate", "EIO", true},
    {"lock", "ENOLCK", true},     {"spawn", "EAGAIN", false},    {"wait", "ECHILD", true},
    {"thread_start", "EAGAIN", false}, {"allocation", "ENOMEM", false},
};

struct SweptRun {
  RunResult result;
  std::optional<std::string> input_log;
  std::map<std::string, std::optional<std::string>> work_files;
  std::vector<std::string> left_in_tmp;
  std::vector<std::string> stray;  // files in the directory that are none of the four
};

std::optional<std::string> read_if_file(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return test_support::read_file(path);
}

// One run of the fault build in a fresh directory. fault empty: none.
SweptRun run_with(const std::string& fault, const std::string& count_path = {}) {
  test_support::ScratchDir root;
  const std::string dir = root.file("run");
  const std::string tmp = root.file("tmp");
  fs::create_directory(dir);
  fs::create_directory(tmp);
  test_support::write_file(dir + "/" + kInputLog, example_log());
  RunOptions o;
  o.cwd = dir;
  o.timeout_seconds = 20;
  o.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "TMPDIR=" + tmp};
  if (!fault.empty()) o.env->push_back("KRENVATO_FAULT=" + fault);
  if (!count_path.empty()) o.env->push_back("KRENVATO_FAULT_COUNT=" + count_path);
  SweptRun r;
  r.result = test_support::run_program(fault_program("krenvato"), o);
  r.input_log = read_if_file(dir + "/" + kInputLog);
  for (const std::string& name : kWorkFiles) r.work_files[name] = read_if_file(dir + "/" + name);
  for (const auto& e : fs::directory_iterator(tmp)) r.left_in_tmp.push_back(e.path().filename().string());
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name != kInputLog && std::find(kWorkFiles.begin(), kWorkFiles.end(), name) == kWorkFiles.end())
      r.stray.push_back(name);
  }
  return r;
}

// The calls of each kind that a normal run makes, per program.
using Counts = std::map<std::pair<std::string, std::string>, unsigned long>;

struct Normal {
  SweptRun run;
  Counts counts;
};

const Normal& normal_run() {
  static const Normal normal = [] {
    test_support::ScratchDir counts_dir;
    const std::string path = counts_dir.file("counts");
    Normal n;
    n.run = run_with("", path);
    std::istringstream in(test_support::read_file(path));
    std::string program, kind;
    unsigned long calls = 0;
    while (in >> program >> kind >> calls) n.counts[{program, kind}] += calls;
    return n;
  }();
  return normal;
}

// The code whose report ends out, if it ends with one: the text between
// the line end and the location, matched against the table's texts.
std::optional<messages::Code> final_report_code(const std::string& out) {
  static const std::regex report("\r\n([^\r\n]*) in Zeile Keine Zeilennummer in Modul KRENVATO an Adresse "
                                 "[0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  std::smatch m;
  if (!std::regex_search(out, m, report)) return std::nullopt;
  const std::string text = m[1].str();
  for (unsigned code = 1; code < 256; ++code)
    if (messages::has_message(messages::message_number_of(static_cast<messages::Code>(code))) &&
        messages::text_of(static_cast<messages::Code>(code)) == text)
      return static_cast<messages::Code>(code);
  if (messages::text_of(messages::kInternalFailure) == text) return messages::kInternalFailure;
  return std::nullopt;
}

// Whether out is whole with one piece cut out of it.
bool lacks_one_piece(const std::string& out, const std::string& whole) {
  if (out.size() >= whole.size()) return false;
  std::size_t prefix = 0;
  while (prefix < out.size() && out[prefix] == whole[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < out.size() && out[out.size() - 1 - suffix] == whole[whole.size() - 1 - suffix]) ++suffix;
  return prefix + suffix >= out.size();
}

struct Case {
  std::string program;
  std::string kind;
  std::string error;
  unsigned long n = 0;
  bool must_succeed = false;  // an interrupted call, made again
};

std::string fault_of(const Case& c) { return c.program + ":" + c.kind + ":" + std::to_string(c.n) + ":" + c.error; }

// The rules; empty when the run keeps them, else what it broke. outcome
// is "ok" or the code it reported.
std::string check(const Case& c, const SweptRun& r, std::string& outcome) {
  const Normal& normal = normal_run();
  std::ostringstream broken;
  if (r.result.timed_out) broken << "hung; ";
  if (r.result.signal != 0) broken << "ended by signal " << r.result.signal << "; ";
  if (r.input_log != example_log()) broken << "PUSALIDE.LOG changed; ";
  if (!r.left_in_tmp.empty()) broken << "scratch file left in TMPDIR: " << r.left_in_tmp.front() << "; ";
  if (!r.stray.empty()) broken << "stray file: " << r.stray.front() << "; ";
  if (r.result.exit_status == 0) {
    outcome = "ok";
    if (r.result.out != normal.run.result.out) {
      // A failed write to a redirected standard output is not checked: the
      // run goes on, and the console lacks that write's bytes, no others.
      if (c.program == "krenvato" && c.kind == "write" && c.error != "EINTR" &&
          lacks_one_piece(r.result.out, normal.run.result.out))
        outcome = "ok, console short";
      else
        broken << "status 0 with another console; ";
    }
    for (const std::string& name : kWorkFiles)
      if (r.work_files.at(name) != normal.run.work_files.at(name)) broken << "status 0 with another " << name << "; ";
  } else {
    std::optional<messages::Code> code = final_report_code(r.result.out);
    if (!code) {
      outcome = "status " + std::to_string(r.result.exit_status);
      broken << "status " << r.result.exit_status << " without a report; ";
    } else {
      std::ostringstream o;
      if (*code > 255)
        o << std::hex << std::uppercase << *code << "h";
      else
        o << *code;
      outcome = o.str();
      if (r.result.exit_status != services::exit_status_for(*code))
        broken << "status " << r.result.exit_status << " after report " << outcome << "; ";
    }
  }
  if (c.must_succeed && outcome != "ok") broken << "an interrupted call made again must give the normal run; ";
  return broken.str();
}

// The N to fail of `calls` calls: every one. Under the sanitizers a run of
// the three programs costs about ten times as much, so there at most
// kSanitizerSample of them, the first and the last among them, spread
// evenly over the calls.
std::vector<unsigned long> calls_to_fail(unsigned long calls) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
  constexpr unsigned long kSanitizerSample = 12;
#else
  constexpr unsigned long kSanitizerSample = 0;
#endif
  std::vector<unsigned long> ns;
  if (kSanitizerSample == 0 || calls <= kSanitizerSample) {
    for (unsigned long n = 1; n <= calls; ++n) ns.push_back(n);
    return ns;
  }
  for (unsigned long i = 0; i < kSanitizerSample; ++i) ns.push_back(1 + i * (calls - 1) / (kSanitizerSample - 1));
  return ns;
}

std::vector<Case> all_cases() {
  const Normal& normal = normal_run();
  std::vector<Case> cases;
  for (const std::string& program : kPrograms)
    for (const KindErrno& k : kKinds) {
      auto it = normal.counts.find({program, k.kind});
      const unsigned long calls = it == normal.counts.end() ? 0 : it->second;
      for (unsigned long n : calls_to_fail(calls)) {
        cases.push_back({program, k.kind, k.error, n, false});
        if (k.retried_on_eintr) cases.push_back({program, k.kind, "EINTR", n, true});
      }
    }
  return cases;
}

// "1-3: 7, 4: ok, 5-9: 5": runs of equal outcomes by N.
std::string outcomes_by_n(const std::vector<std::pair<unsigned long, std::string>>& results) {
  std::ostringstream out;
  for (std::size_t i = 0; i < results.size();) {
    std::size_t j = i;
    while (j + 1 < results.size() && results[j + 1].second == results[i].second) ++j;
    if (i > 0) out << ", ";
    out << results[i].first;
    if (j > i) out << "-" << results[j].first;
    out << ": " << results[i].second;
    i = j + 1;
  }
  return out.str();
}

TEST(FaultSweep, EveryCallOfEveryKindFailedInTurn) {
  const Normal& normal = normal_run();
  ASSERT_EQ(normal.run.result.exit_status, 0) << normal.run.result.out << normal.run.result.err;
  ASSERT_FALSE(normal.counts.empty()) << "the fault builds counted no calls";
  for (const std::string& program : kPrograms) {
    unsigned long calls = 0;
    for (const KindErrno& k : kKinds) calls += normal.counts.count({program, k.kind}) ? normal.counts.at({program, k.kind}) : 0;
    EXPECT_GT(calls, 0ul) << program << " counted no calls: the fault builds do not run together";
  }

  const std::vector<Case> cases = all_cases();
  std::vector<std::string> outcomes(cases.size());
  std::vector<std::string> failures(cases.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < cases.size(); i = next++) {
      SweptRun r = run_with(fault_of(cases[i]));
      failures[i] = check(cases[i], r, outcomes[i]);
      if (!failures[i].empty()) failures[i] += "console: " + r.result.out.substr(r.result.out.size() > 300 ? r.result.out.size() - 300 : 0) + " stderr: " + r.result.err;
    }
  };
  // Each run mostly waits for its three processes to start and end one
  // after the other: twice as many runs as processors keep them busy.
  const unsigned workers = std::max(4u, std::min(8u, 2 * std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();

  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(failures[i], "") << fault_of(cases[i]);

  // The table: program, kind, errno, then the outcome for each N.
  std::map<std::string, std::vector<std::pair<unsigned long, std::string>>> rows;
  std::vector<std::string> order;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string row = cases[i].program + " " + cases[i].kind + " " + cases[i].error;
    if (!rows.count(row)) order.push_back(row);
    rows[row].push_back({cases[i].n, outcomes[i]});
  }
  std::cout << "fault sweep: " << cases.size() << " runs\n";
  for (const std::string& row : order) std::cout << "  " << row << " | " << outcomes_by_n(rows[row]) << "\n";
}

}  // namespace
