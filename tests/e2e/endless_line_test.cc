// End-to-end: a break signal ends the run while it reads a line that does
// not end: the log a link to /dev/zero, or a large sparse file, whose zero
// bytes are dropped, so that the line of the name scan never grows and
// never ends. SIGINT, SIGTERM and SIGHUP each end the run with status 130
// and the break message; the log is left as it was, the name list is the
// empty file the scan had opened, and no process of the run is left.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "messages/messages.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/proc_probe.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::ScratchDir;

enum class Source { device_of_zeros, sparse_file };

struct Case {
  Source source;
  int signal_number;
};

std::string name_of(const Case& c) {
  std::string s = c.source == Source::device_of_zeros ? "DevZero" : "SparseFile";
  return s + (c.signal_number == SIGINT ? "Interrupt" : c.signal_number == SIGTERM ? "Terminate" : "HangUp");
}

constexpr std::uintmax_t kSparseBytes = std::uintmax_t{8} << 30;

using test_support::has_ended;

// Processes of the session the runner gave the tool (its id is the tool's),
// the tool left out.
int processes_in_session(pid_t session) {
  int found = 0;
  for (const test_support::SessionProcess& p : test_support::session_processes(session))
    if (p.pid != session) ++found;
  return found;
}

class EndlessLine : public ::testing::TestWithParam<Case> {};

TEST_P(EndlessLine, BreakSignalEndsTheReadPromptly) {
  const Case& c = GetParam();
  ScratchDir dir;
  const std::string log = dir.file("PUSALIDE.LOG");
  std::string zeros = "/dev/zero";
  if (c.source == Source::device_of_zeros) {
    // The run locks its log: runs of this test side by side would refuse
    // one another on /dev/zero itself, so as root each has a node of the
    // same device of its own.
    if (::mknod(dir.file("zero").c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0) zeros = dir.file("zero");
    std::filesystem::create_symlink(zeros, log);
  } else {
    dir.write("PUSALIDE.LOG", "");
    std::filesystem::resize_file(log, kSparseBytes);
  }
  struct stat before {};
  ASSERT_EQ(::lstat(log.c_str(), &before), 0);

  test_support::RunOptions options;
  options.cwd = dir.path();
  options.timeout_seconds = 30;
  bool in_the_read = false;
  Clock::duration to_end{};
  pid_t tool = 0;
  options.while_running = [&](pid_t pid) {
    tool = pid;
    // The scan opens the name list right before its first read.
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until && !dir.exists("KRENVATO.LOG") && !has_ended(pid))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    in_the_read = !has_ended(pid);
    Clock::time_point sent = Clock::now();
    ::kill(pid, c.signal_number);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    to_end = Clock::now() - sent;
  };
  test_support::RunResult run = test_support::run_program(test_support::krenvato_exe(), options);
  ASSERT_TRUE(in_the_read) << "the run ended before the signal: " << run.out;
  ASSERT_FALSE(run.timed_out) << "the signal did not end the read";
  std::printf("signal to end: %.1f ms\n", std::chrono::duration<double, std::milli>(to_end).count());
  EXPECT_EQ(run.exit_status, 130);
  EXPECT_EQ(run.out, e2e::banner() + messages::message(messages::kMsgBreak));
  EXPECT_EQ(dir.read("KRENVATO.LOG"), "");
  EXPECT_FALSE(dir.exists("KRENVATO.TMP"));
  EXPECT_FALSE(dir.exists("KRENVATO.ANZ"));
  EXPECT_EQ(processes_in_session(tool), 0);

  struct stat after {};
  ASSERT_EQ(::lstat(log.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  if (c.source == Source::device_of_zeros) {
    EXPECT_EQ(std::filesystem::read_symlink(log), zeros);
  } else {
    EXPECT_EQ(after.st_blocks, 0) << "the sparse log was written to";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndlessLine,
    ::testing::Values(Case{Source::device_of_zeros, SIGINT}, Case{Source::device_of_zeros, SIGTERM},
                      Case{Source::device_of_zeros, SIGHUP}, Case{Source::sparse_file, SIGINT},
                      Case{Source::sparse_file, SIGTERM}, Case{Source::sparse_file, SIGHUP}),
    [](const ::testing::TestParamInfo<Case>& p) { return name_of(p.param); });

}  // namespace
