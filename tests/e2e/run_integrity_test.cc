// End-to-end: a run never reports success over a failed step. A sort that
// failed ends the run before the shrink; a second run on the same log is
// refused and changes nothing; the shrink reads the log as the scan read
// it; and closed standard descriptors change nothing for any program.
//
// Every run uses the real interpreter and the real sort. Where a test needs
// something to happen at a chosen moment, COMSPEC names a small script of
// the test's own that does it and then runs the real interpreter.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "messages/messages.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::RunOptions;
using test_support::RunResult;
using test_support::ScratchDir;

const std::string kSeparator = "==============================";

// A log of `entries` entries over `names` names, each with a separator
// line in front and two body lines.
std::string make_log(int entries, int names) {
  std::string log;
  for (int i = 0; i < entries; ++i) {
    log += kSeparator + "\r\n";
    log += "Datei: C:\\DATEN\\DATEI" + std::to_string(i % names) + ".TXT\r\n";
    log += "Gesichert als Nummer " + std::to_string(i) + "\r\nEnde\r\n";
  }
  return log;
}

// The name list the scan writes for make_log(entries, names).
std::string name_list(int entries, int names) {
  std::string list;
  for (int i = 0; i < entries; ++i) list += "C:\\DATEN\\DATEI" + std::to_string(i % names) + ".TXT\r\n";
  return list;
}

bool wait_for_file(const std::string& path, std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Every file of a directory with its bytes.
std::map<std::string, std::string> files_of(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename()] = test_support::read_file(e.path());
  return files;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

class RunIntegrity : public ::testing::Test {
 public:
  static constexpr int kEntries = 600;
  static constexpr int kNames = 40;

  void SetUp() override {
    log_ = make_log(kEntries, kNames);
    dir_.write("PUSALIDE.LOG", log_);
    ::mkdir(tmp_.file("scratch").c_str(), 0755);
  }

  std::vector<std::string> env(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> e{"PATH=/usr/bin:/bin", "TMPDIR=" + tmp_.file("scratch")};
    e.insert(e.end(), more.begin(), more.end());
    return e;
  }

  RunResult run(const std::string& dir, std::vector<std::string> environment,
                std::function<void(pid_t)> while_running = {},
                const std::string& exe = test_support::krenvato_exe()) const {
    RunOptions o;
    o.cwd = dir;
    o.env = std::move(environment);
    o.while_running = std::move(while_running);
    o.timeout_seconds = 40;
    return test_support::run_program(exe, o);
  }

  // A copy of the tool with the bundled interpreter beside it, and no msort.
  std::string tool_without_msort() const {
    std::string bin = tmp_.file("alone");
    std::filesystem::create_directories(bin);
    for (const std::string& exe : {test_support::krenvato_exe(), test_support::kcmd_exe()})
      std::filesystem::copy_file(exe, bin + "/" + std::filesystem::path(exe).filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
    return bin + "/" + std::filesystem::path(test_support::krenvato_exe()).filename().string();
  }

  // COMSPEC for a script that runs `before`, then the real interpreter
  // with the tool's arguments, then `after`, and exits with the
  // interpreter's status unless `after` exits itself.
  std::string interpreter_script(const std::string& before, const std::string& after = "") const {
    std::string path = tmp_.file("interpreter.sh");
    test_support::write_file(path, "#!/bin/sh\n" + before + "\n" + quoted(test_support::kcmd_exe()) +
                                       " \"$@\"\nstatus=$?\n" + after + "\nexit $status\n");
    ::chmod(path.c_str(), 0755);
    return "COMSPEC=" + path;
  }

  // The console and the files of a run alone on the same log.
  struct Lone {
    RunResult result;
    std::map<std::string, std::string> files;
  };
  Lone lone_run() const {
    ScratchDir alone;
    alone.write("PUSALIDE.LOG", log_);
    Lone l{run(alone.path(), env()), files_of(alone.path())};
    EXPECT_EQ(l.result.exit_status, 0) << l.result.out;
    return l;
  }

  bool reported(const RunResult& r, messages::Code code) const {
    return r.out.find(e2e::report_prefix(code)) != std::string::npos;
  }

  void expect_scratch_empty() const {
    EXPECT_TRUE(std::filesystem::is_empty(tmp_.file("scratch")));
  }

  std::string log_;
  ScratchDir dir_;
  ScratchDir tmp_;  // the interpreter scripts and TMPDIR, outside the run's directory
};

// ---- A failed sort ends the run before the shrink ----

// How a case starts the tool: its environment beyond PATH and TMPDIR, and
// the executable.
struct Start {
  std::vector<std::string> environment;
  std::string exe = test_support::krenvato_exe();
};

struct SortFailure {
  const char* name;
  std::function<Start(const RunIntegrity&)> start;
  bool count_file_written;  // the list was counted before the check found it short
};
void PrintTo(const SortFailure& c, std::ostream* os) { *os << c.name; }

class FailedSort : public RunIntegrity, public ::testing::WithParamInterface<SortFailure> {};

TEST_P(FailedSort, EndsTheRunWithCode5AndLeavesTheNameList) {
  Start start = GetParam().start(*this);
  RunResult r = run(dir_.path(), env(start.environment), {}, start.exe);
  EXPECT_EQ(r.exit_status, 5) << r.out << r.err;
  EXPECT_TRUE(reported(r, 5)) << r.out;
  // The shrink never ran: the name list is still in KRENVATO.LOG.
  EXPECT_EQ(dir_.read("KRENVATO.LOG"), name_list(kEntries, kNames));
  EXPECT_EQ(dir_.read("PUSALIDE.LOG"), log_);
  EXPECT_EQ(dir_.exists("KRENVATO.ANZ"), GetParam().count_file_written);
  expect_scratch_empty();
}

INSTANTIATE_TEST_SUITE_P(
    Sorts, FailedSort,
    ::testing::Values(
        // A copy of the tool with only kcmd beside it: the interpreter finds
        // no msort.
        SortFailure{"SortNotFound", [](const RunIntegrity& fixture) { return Start{{}, fixture.tool_without_msort()}; }, false},
        // msort cannot make its scratch file: a small memory bound and a
        // TMPDIR that does not exist.
        SortFailure{"ScratchFolderMissing",
                    [](const RunIntegrity& fixture) {
                      return Start{{fixture.interpreter_script("exec " + quoted(test_support::kcmd_exe()) +
                                                         " /C 'msort -S 4K <krenvato.log >krenvato.tmp'"),
                                    "TMPDIR=/nonexistent-krenvato-scratch"}};
                    },
                    false},
        // The interpreter is killed once the sort is done.
        SortFailure{"InterpreterKilled",
                    [](const RunIntegrity& fixture) { return Start{{fixture.interpreter_script("", "kill -KILL $$")}}; }, false},
        // An interpreter that exits 0 whatever happened, with the sorted list
        // cut short.
        SortFailure{"ListCutShortUnderStatusZero",
                    [](const RunIntegrity& fixture) {
                      return Start{{fixture.interpreter_script(
                          "", "head -c 1000 KRENVATO.TMP > CUT.TMP && mv CUT.TMP KRENVATO.TMP; exit 0")}};
                    },
                    true}),
    [](const ::testing::TestParamInfo<SortFailure>& p) { return std::string(p.param.name); });

// ---- One run per log ----

// A run held inside its sort until the test lets it go: it holds the log's
// lock meanwhile.
class HeldRun : public RunIntegrity {
 public:
  std::string hold_script() const {
    return interpreter_script(": > " + quoted(tmp_.file("SORTING")) + "; while [ ! -e " + quoted(tmp_.file("GO")) +
                              " ]; do sleep 0.02; done");
  }
  // Runs the held run and, once it sorts, `meanwhile` with the held run's pid.
  RunResult run_held(const std::function<void(pid_t)>& meanwhile) const {
    return run(dir_.path(), env({hold_script()}), [&](pid_t pid) {
      ASSERT_TRUE(wait_for_file(tmp_.file("SORTING")));
      meanwhile(pid);
      test_support::write_file(tmp_.file("GO"), "");
    });
  }
};

TEST_F(HeldRun, SecondRunIsRefusedAndChangesNothing) {
  Lone lone = lone_run();
  ScratchDir linked_symbolic, linked_hard;
  std::filesystem::create_symlink(dir_.file("PUSALIDE.LOG"), linked_symbolic.file("PUSALIDE.LOG"));
  std::filesystem::create_hard_link(dir_.file("PUSALIDE.LOG"), linked_hard.file("PUSALIDE.LOG"));
  RunResult held = run_held([&](pid_t) {
    // The same directory, and the same log through a symbolic and a hard
    // link from elsewhere.
    for (const std::string& where : {dir_.path(), linked_symbolic.path(), linked_hard.path()}) {
      SCOPED_TRACE(where);
      std::map<std::string, std::string> before = files_of(where);
      RunResult second = run(where, env());
      EXPECT_EQ(second.exit_status, 70) << second.out;
      EXPECT_TRUE(reported(second, 70)) << second.out;
      EXPECT_EQ(files_of(where), before);
    }
  });
  EXPECT_EQ(held.exit_status, 0) << held.out;
  EXPECT_EQ(held.out, lone.result.out);
  EXPECT_EQ(files_of(dir_.path()), lone.files);
}

// Every process of the session the runner gave the tool (its id is the
// tool's) killed, group by group: the tool's and its command's, which has
// a group of its own, as a closed terminal or a stopped service ends them.
void kill_session(pid_t session) {
  ::kill(-session, SIGKILL);
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    pid_t group = ::getpgid(pid);
    if (group > 1 && ::getsid(pid) == session) ::kill(-group, SIGKILL);
  }
}

TEST_F(HeldRun, RunAfterAKilledRunIsNotRefused) {
  Lone lone = lone_run();
  RunResult killed = run_held([](pid_t pid) { kill_session(pid); });
  EXPECT_EQ(killed.signal, SIGKILL);
  RunResult next = run(dir_.path(), env());
  EXPECT_EQ(next.exit_status, 0) << next.out;
  EXPECT_EQ(files_of(dir_.path()), lone.files);
}

// ---- The shrink reads the log as the scan read it ----

TEST_F(RunIntegrity, EntryAppendedDuringTheSortStaysForTheNextRun) {
  Lone lone = lone_run();
  const std::string appended = kSeparator + "\r\nDatei: C:\\DATEN\\DATEI1.TXT\r\nNachgetragen\r\n";
  test_support::write_file(tmp_.file("APPENDED"), appended);
  RunResult r = run(dir_.path(), env({interpreter_script("cat " + quoted(tmp_.file("APPENDED")) + " >> PUSALIDE.LOG")}));
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(r.out, lone.result.out);
  for (const char* name : {"KRENVATO.LOG", "KRENVATO.TMP", "KRENVATO.ANZ"})
    EXPECT_EQ(dir_.read(name), lone.files.at(name)) << name;
  EXPECT_EQ(dir_.read("PUSALIDE.LOG"), log_ + appended);
}

struct LogChange {
  const char* name;
  const char* during_sort;  // shell commands in the log's directory
};
void PrintTo(const LogChange& c, std::ostream* os) { *os << c.name; }

class ChangedLog : public RunIntegrity, public ::testing::WithParamInterface<LogChange> {};

TEST_P(ChangedLog, EndsTheRunBeforeTheShrunkenLog) {
  RunResult r = run(dir_.path(), env({interpreter_script(GetParam().during_sort)}));
  EXPECT_EQ(r.exit_status, 70) << r.out;
  EXPECT_TRUE(reported(r, 70)) << r.out;
  EXPECT_EQ(dir_.read("KRENVATO.LOG"), name_list(kEntries, kNames));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedLog,
    ::testing::Values(LogChange{"ReplacedByAnotherFile", "cp PUSALIDE.LOG NEU.LOG && mv NEU.LOG PUSALIDE.LOG"},
                      LogChange{"CutShorter", "truncate -s 1000 PUSALIDE.LOG"},
                      LogChange{"RewrittenInPlace",
                                "printf X | dd of=PUSALIDE.LOG bs=1 seek=100 conv=notrunc 2>/dev/null"},
                      LogChange{"TouchedAtTheSameLength", "touch -d '2001-02-03 04:05:06' PUSALIDE.LOG"}),
    [](const ::testing::TestParamInfo<LogChange>& p) { return std::string(p.param.name); });

// ---- Closed standard descriptors ----

struct ClosedDescriptor {
  const char* name;
  int fd;
};
void PrintTo(const ClosedDescriptor& c, std::ostream* os) { *os << c.name; }

class StartedWithout : public RunIntegrity, public ::testing::WithParamInterface<ClosedDescriptor> {
 public:
  RunResult run_closed(const std::string& exe, std::vector<std::string> args, const std::string& stdin_path,
                       const std::vector<int>& closed) const {
    RunOptions o;
    o.cwd = dir_.path();
    o.env = env();
    o.args = std::move(args);
    o.stdin_path = stdin_path;
    o.closed_descriptors = closed;
    return test_support::run_program(exe, o);
  }
};

TEST_P(StartedWithout, KrenvatoGivesTheSameFilesAndConsole) {
  Lone lone = lone_run();
  RunResult r = run_closed(test_support::krenvato_exe(), {}, "/dev/null", {GetParam().fd});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  if (GetParam().fd != 1) {
    EXPECT_EQ(r.out, lone.result.out);
  }
  EXPECT_EQ(files_of(dir_.path()), lone.files);
}

TEST_P(StartedWithout, KcmdRedirectsOntoTheStandardDescriptors) {
  dir_.write("IN.TXT", "b\r\na\r\n");
  RunResult r = run_closed(test_support::kcmd_exe(), {"/C", "msort <in.txt >x.txt"}, "/dev/null", {GetParam().fd});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(dir_.read("X.TXT"), "a\r\nb\r\n");
}

TEST_P(StartedWithout, MsortSortsWhatItHas) {
  dir_.write("IN.TXT", "b\r\na\r\n");
  RunResult r = run_closed(test_support::msort_exe(), {}, dir_.file("IN.TXT"), {GetParam().fd});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Without standard input it reads nothing; without standard output its
  // lines go nowhere, but nothing fails.
  if (GetParam().fd == 0) {
    EXPECT_EQ(r.out, "");
  }
  if (GetParam().fd == 2) {
    EXPECT_EQ(r.out, "a\r\nb\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, StartedWithout,
    ::testing::Values(ClosedDescriptor{"StandardInput", 0}, ClosedDescriptor{"StandardOutput", 1},
                      ClosedDescriptor{"StandardError", 2}),
    [](const ::testing::TestParamInfo<ClosedDescriptor>& p) { return std::string(p.param.name); });

}  // namespace
