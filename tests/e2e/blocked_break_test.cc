// End-to-end: a break signal ends the run also while it waits for something
// that may never come: standard output a pipe that nobody reads, or a log
// that is a FIFO whose writer sends nothing. The run ends with status 130
// within a short time, the files are closed and the log is left alone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "messages/messages.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::ScratchDir;

// Whether pid waits in the kernel on a pipe (a FIFO is one too), within
// timeout.
bool waits_on_a_pipe(pid_t pid, std::chrono::milliseconds timeout) {
  auto until = Clock::now() + timeout;
  while (Clock::now() < until) {
    std::string wchan = test_support::read_file("/proc/" + std::to_string(pid) + "/wchan");
    if (wchan.find("pipe") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A log whose names alone fill a pipe's buffer many times over.
std::string long_log() {
  std::string log = "----\r\n";
  for (int i = 0; i < 20000; ++i) log += "Datei: C:\\DATEN\\DATEI" + std::to_string(i) + ".TXT\r\nInhalt\r\n----\r\n";
  return log;
}

class BlockedOutput : public ::testing::TestWithParam<int> {};

TEST_P(BlockedOutput, BreakSignalEndsARunWhoseOutputNobodyReads) {
  ScratchDir dir;
  const std::string log = long_log();
  dir.write("PUSALIDE.LOG", log);
  test_support::RunOptions options;
  options.cwd = dir.path();
  options.stdout_never_read = true;
  options.timeout_seconds = 20;
  bool waited = false;
  options.while_running = [&](pid_t pid) {
    waited = waits_on_a_pipe(pid, std::chrono::seconds(10));
    ::kill(pid, GetParam());
  };
  test_support::RunResult run = test_support::run_program(test_support::krenvato_exe(), options);
  EXPECT_TRUE(waited) << "the run never filled the pipe";
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 130);
  EXPECT_EQ(dir.read("PUSALIDE.LOG"), log);
  // The name list holds whole lines of names, as far as the scan had come.
  std::string names = dir.read("KRENVATO.LOG");
  EXPECT_EQ(names.rfind("C:\\DATEN\\DATEI0.TXT\r\n", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Signals, BlockedOutput, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::string(param.param == SIGINT ? "Interrupt"
                                              : param.param == SIGTERM ? "Terminate"
                                                                       : "HangUp");
                         });

TEST(BlockedInput, BreakSignalEndsARunWhoseLogIsAFifoThatSendsNothing) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.file("PUSALIDE.LOG").c_str(), 0600), 0);
  // Held open for writing by the test, so the tool's read waits for data.
  int writer = ::open(dir.file("PUSALIDE.LOG").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  test_support::RunOptions options;
  options.cwd = dir.path();
  options.timeout_seconds = 20;
  bool waited = false;
  options.while_running = [&](pid_t pid) {
    waited = waits_on_a_pipe(pid, std::chrono::seconds(10));
    ::kill(pid, SIGINT);
  };
  test_support::RunResult run = test_support::run_program(test_support::krenvato_exe(), options);
  ::close(writer);
  EXPECT_TRUE(waited) << "the run did not wait for the FIFO";
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 130);
  std::string message = messages::message(messages::kMsgBreak);
  ASSERT_GE(run.out.size(), message.size());
  EXPECT_EQ(run.out.substr(run.out.size() - message.size()), message);
}

}  // namespace
