// End-to-end: the work files (KRENVATO.LOG, KRENVATO.TMP, KRENVATO.ANZ) are
// not opened through a symbolic link of another user, wherever the run's
// directory is. Such a link, planted before the run or while the sort
// runs, ends the run with code 70 and its report before the tool writes
// through it: the file it points to stays as it was, and so does the log.
// A link of the running user's own is followed as before. The interpreter
// follows no such link in a redirection or a copy either.
//
// Links of another owner need root (lchown); without it these tests are
// skipped.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::RunOptions;
using test_support::RunResult;
using test_support::ScratchDir;

const char* const kWorkFiles[] = {"KRENVATO.LOG", "KRENVATO.TMP", "KRENVATO.ANZ"};
const std::string kVictim = "nicht anfassen\r\n";

std::string small_log() {
  std::string log = "====\r\n";
  for (int i = 0; i < 12; ++i) log += "Datei: N" + std::to_string(i % 4) + ".TXT\r\nInhalt\r\n====\r\n";
  return log;
}

class PlantedLink : public ::testing::Test {
 protected:
  void SetUp() override {
    other_ = test_support::unprivileged_user_if_root();
    if (!other_) GTEST_SKIP() << "links of another owner need root";
    dir_.write("PUSALIDE.LOG", small_log());
    outside_.write("TARGET", kVictim);
  }
  // name in the run's directory as a link to path, owned by uid.
  void link(const std::string& name, const std::string& path, uid_t uid) const {
    std::filesystem::create_symlink(path, dir_.file(name));
    ASSERT_EQ(::lchown(dir_.file(name).c_str(), uid, uid), 0);
  }
  RunResult run(const std::vector<std::string>& more_env = {}) const {
    RunOptions o;
    o.cwd = dir_.path();
    o.args = {"2"};
    o.env = std::vector<std::string>{"PATH=/usr/bin:/bin"};
    o.env->insert(o.env->end(), more_env.begin(), more_env.end());
    o.timeout_seconds = 30;
    return test_support::run_program(test_support::krenvato_exe(), o);
  }
  void expect_refused(const RunResult& r) const {
    EXPECT_EQ(r.exit_status, 70) << r.out;
    EXPECT_NE(r.out.find(e2e::report_prefix(70)), std::string::npos) << r.out;
    EXPECT_EQ(outside_.read("TARGET"), kVictim) << "written through the link";
    EXPECT_EQ(dir_.read("PUSALIDE.LOG"), small_log());
  }
  // What a run alone in a directory of its own leaves in its work files.
  std::map<std::string, std::string> lone_work_files() const {
    ScratchDir alone;
    alone.write("PUSALIDE.LOG", small_log());
    RunOptions o;
    o.cwd = alone.path();
    o.args = {"2"};
    EXPECT_EQ(test_support::run_program(test_support::krenvato_exe(), o).exit_status, 0);
    std::map<std::string, std::string> files;
    for (const char* name : kWorkFiles) files[name] = alone.read(name);
    return files;
  }

  std::optional<uid_t> other_;
  ScratchDir dir_;
  ScratchDir outside_;
};

TEST_F(PlantedLink, OfAnotherUserEndsTheRunBeforeAnythingIsWritten) {
  for (const char* name : kWorkFiles) {
    SCOPED_TRACE(name);
    for (const char* other : kWorkFiles) std::filesystem::remove(dir_.file(other));
    link(name, outside_.file("TARGET"), *other_);
    RunResult r = run();
    expect_refused(r);
    // Nothing of the run was written: no work file besides the link.
    for (const char* other : kWorkFiles) {
      if (std::string(other) != name) {
        EXPECT_FALSE(dir_.exists(other)) << other;
      }
    }
    EXPECT_EQ(std::filesystem::read_symlink(dir_.file(name)), outside_.file("TARGET"));
  }
}

TEST_F(PlantedLink, OfAnotherUserToNoFileCreatesNothing) {
  link("KRENVATO.LOG", outside_.file("NEW"), *other_);
  expect_refused(run());
  EXPECT_FALSE(outside_.exists("NEW"));
}

TEST_F(PlantedLink, OfTheUsersOwnIsFollowed) {
  std::map<std::string, std::string> lone = lone_work_files();
  for (const char* name : kWorkFiles) {
    SCOPED_TRACE(name);
    for (const char* other : kWorkFiles) std::filesystem::remove(dir_.file(other));
    outside_.write("TARGET", kVictim);
    link(name, outside_.file("TARGET"), ::geteuid());
    RunResult r = run();
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(outside_.read("TARGET"), lone.at(name));
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.file(name)));
  }
}

// Planted while the sort runs, where the interpreter opens the sorted list:
// the interpreter refuses it, and the tool reports the link, not a failed
// sort.
TEST_F(PlantedLink, PlantedDuringTheSortIsRefusedThere) {
  std::string script = outside_.file("interpreter");
  test_support::write_file(script, "#!/bin/sh\nrm -f KRENVATO.TMP\nln -s '" + outside_.file("TARGET") +
                                       "' KRENVATO.TMP\nchown -h " + std::to_string(*other_) +
                                       " KRENVATO.TMP\nexec '" + test_support::kcmd_exe() + "' \"$@\"\n");
  ::chmod(script.c_str(), 0755);
  expect_refused(run({"COMSPEC=" + script}));
  EXPECT_FALSE(dir_.exists("KRENVATO.ANZ"));
}

TEST_F(PlantedLink, InterpreterFollowsNoForeignLinkInARedirectionOrACopy) {
  dir_.write("QUELLE", "neu\r\n");
  link("ZIEL", outside_.file("TARGET"), *other_);
  for (const char* line : {"copy quelle ziel", "msort <quelle >ziel", "msort <ziel >neu"}) {
    SCOPED_TRACE(line);
    RunOptions o;
    o.cwd = dir_.path();
    o.args = {"/C", line};
    RunResult r = test_support::run_program(test_support::kcmd_exe(), o);
    EXPECT_NE(r.exit_status, 0);
    EXPECT_EQ(outside_.read("TARGET"), kVictim);
    EXPECT_FALSE(dir_.exists("NEU") && !dir_.read("NEU").empty()) << "read through the link";
  }
}

}  // namespace
