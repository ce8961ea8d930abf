// End-to-end: the sorting store's scratch files never outlive the run. The
// tool, with a memory budget so small that the log shrink sorts in runs of
// a few lines, gets SIGINT or SIGKILL while a scratch file of its own is
// open in TMPDIR (seen in /proc); afterwards TMPDIR holds nothing. After the
// break the run has ended as a break does (status 130, "*Unterbrochen*"),
// and both work files hold count lines of the log's names.

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "messages/messages.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::RunOptions;
using test_support::RunResult;

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

// Whether the process has a descriptor open on a file in dir (a nameless
// file shows as the directory's path, its own number and "(deleted)").
bool has_file_open_in(pid_t pid, const std::string& dir) {
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& fd : names_in(fds)) {
    char target[4096];
    ssize_t n = ::readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind(dir + "/", 0) == 0) return true;
  }
  return false;
}

// 6000 names, each with one or two entries.
std::string make_log() {
  std::string log = "----\r\n";
  for (int i = 0; i < 9000; ++i) log += "Datei: C:\\DATEN\\ABLAGE\\NAME" + std::to_string(i % 6000) + ".TXT\r\nx\r\n";
  return log;
}

struct Signalled {
  RunResult run;
  bool met_scratch_file = false;
  std::vector<std::string> left;
  std::string dir;
};

void run_and_signal(int signal, Signalled& out, test_support::ScratchDir& root) {
  const std::string run_dir = root.file("run"), tmp = root.file("tmp");
  ::mkdir(run_dir.c_str(), 0777);
  ::mkdir(tmp.c_str(), 0777);
  test_support::write_file(run_dir + "/PUSALIDE.LOG", make_log());
  RunOptions o;
  o.cwd = run_dir;
  o.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "TMPDIR=" + tmp, "KRENVATO_BUDGET=1",
                                   "COMSPEC=" + test_support::kcmd_exe()};
  o.timeout_seconds = 60;
  o.while_running = [&](pid_t pid) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until && ::kill(pid, 0) == 0) {
      if (has_file_open_in(pid, tmp)) {
        out.met_scratch_file = true;
        ::kill(pid, signal);
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  out.run = test_support::run_program(test_support::krenvato_budget_exe(), o);
  out.left = names_in(tmp);
  out.dir = run_dir;
}

TEST(ScratchFiles, GoneAfterABreakWhileTheShrinkSorts) {
  test_support::ScratchDir root;
  Signalled s;
  run_and_signal(SIGINT, s, root);
  ASSERT_TRUE(s.met_scratch_file) << "the run ended before a scratch file was seen";
  EXPECT_EQ(s.left, std::vector<std::string>{});
  EXPECT_EQ(s.run.exit_status, 130);
  EXPECT_NE(s.run.out.find(messages::text_of(messages::kBreakCode)), std::string::npos);
  // Both work files hold count lines, one per name at most, and nothing else.
  for (const char* file : {"KRENVATO.TMP", "KRENVATO.ANZ"}) {
    std::string bytes = test_support::read_file(s.dir + "/" + file);
    std::set<std::string> keys;
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t end = bytes.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << file;
      std::string line = bytes.substr(at, end - at);
      ASSERT_EQ(line.rfind("C:\\DATEN\\ABLAGE\\NAME", 0), 0u) << file << ": " << line;
      ASSERT_NE(line.find(".TXT ="), std::string::npos) << file << ": " << line;
      EXPECT_TRUE(keys.insert(line.substr(0, line.find(" ="))).second) << file << ": " << line;
      at = end + 2;
    }
    EXPECT_LE(keys.size(), 6000u) << file;
  }
}

TEST(ScratchFiles, GoneAfterSigkillWhileTheShrinkSorts) {
  test_support::ScratchDir root;
  Signalled s;
  run_and_signal(SIGKILL, s, root);
  ASSERT_TRUE(s.met_scratch_file) << "the run ended before a scratch file was seen";
  EXPECT_EQ(s.run.signal, SIGKILL);
  EXPECT_EQ(s.left, std::vector<std::string>{});
}

}  // namespace
