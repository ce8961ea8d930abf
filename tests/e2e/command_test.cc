// End-to-end: the tool's command line run through the interpreter, the
// interpreter chosen by COMSPEC or beside the tool, and the interrupt key
// during a command.
//
// The logs here consist of marker lines of one name only: the first line of
// a log is its separator, so the third phase takes every later equal line
// for a separator and leaves the work files as the second phase wrote them.
// The name list is also put in place beforehand, with the bytes the first
// phase writes for such a log.

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <filesystem>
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

class CommandRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("PUSALIDE.LOG", "Datei: A\r\nbody\r\nDatei: A\r\nbody\r\n");
    dir_.write("KRENVATO.LOG", "A\r\nA\r\n");
  }
  RunResult run(std::vector<std::string> env, std::function<void(pid_t)> while_running = {}) {
    RunOptions o;
    o.cwd = dir_.path();
    o.env = std::move(env);
    o.while_running = std::move(while_running);
    o.timeout_seconds = 25;
    return test_support::run_program(test_support::krenvato_exe(), o);
  }
  void script(const std::string& name, const std::string& body) {
    dir_.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(dir_.file(name).c_str(), 0755);
  }
  bool reported(const RunResult& r) { return r.out.find(" in Modul KRENVATO an Adresse ") != std::string::npos; }

  ScratchDir dir_;
};

TEST_F(CommandRun, WithoutComspecTheBundledInterpreterSorts) {
  RunResult r = run({"PATH=/usr/bin:/bin"});
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_FALSE(reported(r)) << r.out;
  EXPECT_EQ(dir_.read("KRENVATO.TMP"), "A\r\nA\r\n");
  EXPECT_EQ(dir_.read("KRENVATO.ANZ"), "A =2\r\n");
}

TEST_F(CommandRun, LowerCaseComspecEntryDoesNotCount) {
  script("recorder", ": > RECORDED");
  RunResult r = run({"PATH=/usr/bin:/bin", "comspec=" + dir_.file("recorder")});
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_FALSE(dir_.exists("RECORDED"));
  EXPECT_EQ(dir_.read("KRENVATO.ANZ"), "A =2\r\n");
}

TEST_F(CommandRun, ComspecNamingNoFileIsReportedAsCode5) {
  RunResult r = run({"PATH=/usr/bin:/bin", "COMSPEC=" + dir_.file("NOSUCH.EXE")});
  EXPECT_EQ(r.exit_status, 5);
  EXPECT_NE(r.out.find(e2e::report_prefix(5)), std::string::npos) << r.out;
  EXPECT_FALSE(dir_.exists("KRENVATO.ANZ"));
}

bool wait_for_file(const std::string& path, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The interpreter alone in bin/ with a sort command beside it; the interrupt
// goes to the whole process group, as the terminal sends it.
class InterruptDuringCommand : public CommandRun {
 protected:
  RunResult run_interrupted(const std::string& sort_script) {
    ::mkdir(dir_.file("bin").c_str(), 0755);
    std::filesystem::copy_file(test_support::kcmd_exe(), dir_.file("bin/kcmd"));
    ::chmod(dir_.file("bin/kcmd").c_str(), 0755);
    script("bin/msort", sort_script);
    std::string started = dir_.file("SORTING");
    bool interrupted = false;
    RunResult r = run({"PATH=/usr/bin:/bin", "COMSPEC=" + dir_.file("bin/kcmd")}, [&](pid_t pid) {
      if (!wait_for_file(started, std::chrono::seconds(15))) return;
      interrupted = ::kill(-pid, SIGINT) == 0;
    });
    EXPECT_TRUE(interrupted);
    EXPECT_FALSE(r.timed_out);
    return r;
  }
};

TEST_F(InterruptDuringCommand, ThatEndsTheSortEndsTheRunAsABreak) {
  RunResult r = run_interrupted(": > SORTING; exec sleep 60");
  EXPECT_EQ(r.exit_status, 130) << r.out;
  EXPECT_NE(r.out.find(messages::message(messages::kMsgBreak)), std::string::npos) << r.out;
  EXPECT_FALSE(reported(r)) << r.out;
  // Nothing is counted from what the sort left.
  EXPECT_EQ(dir_.read("KRENVATO.TMP"), "");
  EXPECT_FALSE(dir_.exists("KRENVATO.ANZ"));
}

TEST_F(InterruptDuringCommand, ThatTheSortSurvivesLetsTheRunGoOn) {
  // A command that finishes its work when interrupted is waited for, by
  // the interpreter and by the tool, and its list is counted.
  RunResult r = run_interrupted(
      "trap 'sleep 0.3; printf \"A\\r\\nA\\r\\n\"; exit 0' INT; : > SORTING; while :; do sleep 0.05; done");
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(r.out.find(messages::message(messages::kMsgBreak)), std::string::npos) << r.out;
  EXPECT_FALSE(reported(r)) << r.out;
  EXPECT_EQ(dir_.read("KRENVATO.TMP"), "A\r\nA\r\n");
  EXPECT_EQ(dir_.read("KRENVATO.ANZ"), "A =2\r\n");
}

}  // namespace
