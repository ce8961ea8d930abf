// End-to-end: SIGTERM and SIGHUP around the sort command. Whoever they are
// sent to (the tool alone or its whole process group), while the sort runs
// they reach the sort's processes, and the run ends as a break once the
// command has ended; a command that does not end is killed a few seconds
// later. Sent at every moment of a small run in turn, no such signal is
// lost: each run ends as a break unless the run was already at its end.
// After every run the log is unchanged and no process of it is left.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "messages/messages.h"
#include "tests/e2e/e2e_support.h"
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

const std::string& break_message() {
  static const std::string m = messages::message(messages::kMsgBreak);
  return m;
}

std::string small_log() {
  std::string log = "====\r\n";
  for (int i = 0; i < 80; ++i) log += "Datei: N" + std::to_string(i % 13) + ".TXT\r\nInhalt\r\n====\r\n";
  return log;
}

// Whether pid has a handler for signal_number (its break handlers).
bool catches(pid_t pid, int signal_number) {
  std::string status = read_proc("/proc/" + std::to_string(pid) + "/status");
  std::size_t at = status.find("\nSigCgt:");
  if (at == std::string::npos) return false;
  unsigned long long mask = std::strtoull(status.c_str() + at + 8, nullptr, 16);
  return (mask >> (signal_number - 1)) & 1u;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// Processes of the session the runner gave the tool (its id is the
// tool's), zombies left out: what the run left running.
std::vector<std::string> left_in_session(pid_t session) {
  std::vector<std::string> left;
  for (const test_support::SessionProcess& p : test_support::session_processes(session))
    if (p.pid != session && p.state != "Z") left.push_back(std::to_string(p.pid) + " " + p.head);
  return left;
}

class CommandSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = small_log();
    dir_.write("PUSALIDE.LOG", log_);
  }
  std::string script(const std::string& name, const std::string& body) {
    dir_.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(dir_.file(name).c_str(), 0755);
    return dir_.file(name);
  }
  RunResult run(std::vector<std::string> env, std::function<void(pid_t)> while_running) {
    RunOptions o;
    o.cwd = dir_.path();
    o.args = {"2"};
    o.env = std::move(env);
    if (const char* sanitizer = std::getenv("ASAN_OPTIONS")) o.env->push_back(std::string("ASAN_OPTIONS=") + sanitizer);
    o.while_running = [&, while_running](pid_t pid) {
      tool_ = pid;
      while_running(pid);
    };
    o.timeout_seconds = 30;
    return test_support::run_program(test_support::krenvato_exe(), o);
  }
  void expect_break(const RunResult& r) {
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 130) << r.out;
    EXPECT_TRUE(r.out.ends_with(break_message())) << r.out;
    EXPECT_EQ(dir_.read("PUSALIDE.LOG"), log_);
    // A process killed just before the tool ended may take a moment to go.
    std::vector<std::string> left;
    wait_until([&] { return (left = left_in_session(tool_)).empty(); }, std::chrono::seconds(1));
    EXPECT_TRUE(left.empty()) << "left running: " << left.front();
  }

  std::string log_;
  ScratchDir dir_;
  pid_t tool_ = 0;
};

struct Sent {
  int signal_number;
  bool to_group;
};

class SignalDuringTheSort : public CommandSignals, public ::testing::WithParamInterface<Sent> {};

// The sort waits for the signal; it dies of it (the interpreter and msort
// in between), and the run is a break, not a failed command.
TEST_P(SignalDuringTheSort, EndsTheRunAsABreak) {
  std::string interpreter = script("interpreter", ": > STARTED\nsleep 30\nexec " + test_support::kcmd_exe() + " \"$@\"");
  Clock::duration to_end{};
  RunResult r = run({"PATH=/usr/bin:/bin", "COMSPEC=" + interpreter}, [&](pid_t pid) {
    ASSERT_TRUE(wait_until([&] { return dir_.exists("STARTED"); }, std::chrono::seconds(10)));
    Clock::time_point sent = Clock::now();
    ::kill(GetParam().to_group ? -pid : pid, GetParam().signal_number);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    to_end = Clock::now() - sent;
  });
  std::printf("signal to end: %.1f ms\n", std::chrono::duration<double, std::milli>(to_end).count());
  expect_break(r);
  EXPECT_FALSE(dir_.exists("KRENVATO.ANZ")) << "counted from an interrupted sort";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringTheSort,
                         ::testing::Values(Sent{SIGTERM, false}, Sent{SIGHUP, false}, Sent{SIGTERM, true},
                                           Sent{SIGHUP, true}),
                         [](const ::testing::TestParamInfo<Sent>& p) {
                           return std::string(p.param.signal_number == SIGTERM ? "Terminate" : "HangUp") +
                                  (p.param.to_group ? "ToTheGroup" : "ToTheTool");
                         });

// An interpreter that ignores SIGTERM and SIGHUP and never ends, with a
// child that does the same: both are killed a few seconds after the
// signal, and the run ends as a break.
TEST_F(CommandSignals, CommandThatIgnoresTheSignalIsKilled) {
  std::string interpreter = script("interpreter", "trap '' TERM HUP\nsleep 600 &\n: > STARTED\nwait");
  Clock::duration to_end{};
  RunResult r = run({"PATH=/usr/bin:/bin", "COMSPEC=" + interpreter}, [&](pid_t pid) {
    ASSERT_TRUE(wait_until([&] { return dir_.exists("STARTED"); }, std::chrono::seconds(10)));
    Clock::time_point sent = Clock::now();
    ::kill(pid, SIGTERM);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    to_end = Clock::now() - sent;
  });
  std::printf("signal to end: %.1f ms\n", std::chrono::duration<double, std::milli>(to_end).count());
  expect_break(r);
  EXPECT_GE(to_end, std::chrono::seconds(2)) << "the command was not given its time";
}

// The same with the bundled interpreter and a sort that takes no notice of
// the signal: the interpreter keeps the sort in its group, so the kill
// reaches it too.
TEST_F(CommandSignals, SortThatIgnoresTheSignalIsKilledWithTheInterpreter) {
  std::filesystem::create_directory(dir_.file("bin"));
  std::filesystem::copy_file(test_support::kcmd_exe(), dir_.file("bin/kcmd"));
  script("bin/msort", "trap '' TERM HUP\n: > STARTED\nwhile :; do sleep 0.05; done");
  RunResult r = run({"PATH=/usr/bin:/bin", "COMSPEC=" + dir_.file("bin/kcmd")}, [&](pid_t pid) {
    ASSERT_TRUE(wait_until([&] { return dir_.exists("STARTED"); }, std::chrono::seconds(10)));
    ::kill(pid, SIGHUP);
  });
  expect_break(r);
}

// SIGTERM and SIGHUP in turn, one run each, at moments 0.1 ms apart from
// the moment the tool has its break handlers to the end of the run.
TEST_F(CommandSignals, AtEveryMomentOfASmallRunEndsItAsABreak) {
  constexpr auto kStep = std::chrono::microseconds(100);
  int breaks = 0;
  int around_the_sort = 0;
  for (int n = 0;; ++n) {
    for (const char* name : {"KRENVATO.LOG", "KRENVATO.TMP", "KRENVATO.ANZ"}) std::filesystem::remove(dir_.file(name));
    const int signal_number = n % 2 == 0 ? SIGTERM : SIGHUP;
    bool sent = false;
    bool at_end = false;
    bool sorting = false;
    bool counted = false;
    RunResult r = run({"PATH=/usr/bin:/bin"}, [&](pid_t pid) {
      if (!wait_until([&] { return catches(pid, SIGTERM) || has_ended(pid); }, std::chrono::seconds(10))) return;
      std::this_thread::sleep_for(kStep * n);
      // The name list whole and no count file yet: around the sort.
      counted = dir_.exists("KRENVATO.ANZ");
      sorting = dir_.exists("KRENVATO.LOG") && !counted && dir_.exists("KRENVATO.TMP");
      at_end = has_ended(pid);
      sent = ::kill(pid, signal_number) == 0;
    });
    SCOPED_TRACE("signal " + std::to_string(signal_number) + " after " + std::to_string(n * kStep.count()) + " us");
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(dir_.read("PUSALIDE.LOG"), log_);
    EXPECT_TRUE(wait_until([&] { return left_in_session(tool_).empty(); }, std::chrono::seconds(1)));
    if (at_end || !sent) break;  // the run had ended before the signal
    if (r.exit_status == 130) {
      ++breaks;
      around_the_sort += sorting;
      EXPECT_TRUE(r.out.ends_with(break_message())) << r.out;
      continue;
    }
    // Only a run that was past the sort may have come to its last
    // statement check before the signal (a small run's last phase takes a
    // few milliseconds); before the count file is begun it never may.
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_TRUE(counted) << "the signal was lost";
    if (n > 400) break;
  }
  EXPECT_GT(breaks, 0);
  std::printf("%d breaks, %d of them around the sort\n", breaks, around_the_sort);
}

}  // namespace
