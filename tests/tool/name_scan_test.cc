// The name scan as a phase: its files stay open when it returns, the name
// list reaches the disk only with its blocks and at close, and the failures
// of its two opens. (tests/e2e/name_scan_test.cc runs it in the real tool.)

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "services/ending.h"
#include "services/text_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/exit_seam.h"
#include "tool/name_scan.h"

namespace {


using test_support::code_of;

class NameScan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    code_of([] { services::close_all(); });
    ASSERT_EQ(::chdir("/"), 0);
  }
  test_support::ScratchDir dir_;
};

TEST_F(NameScan, LeavesBothFilesOpenAndTheListCompleteOnlyAtClose) {
  dir_.write("PUSALIDE.LOG", "====\r\nDatei: A\r\nx\r\n====\r\nDatei: B\r\n");
  dir_.write("KRENVATO.LOG", "alt\r\n");
  tool::run_name_scan();
  // File 1 is open and read to its end; file 2 is open and still writable.
  EXPECT_EQ(services::at_end(1), services::kAtEnd);
  // Less than a block was written: the old list is still on disk.
  EXPECT_EQ(dir_.read("KRENVATO.LOG"), "alt\r\n");
  services::write_line(2, "C");
  services::close_all();
  EXPECT_EQ(dir_.read("KRENVATO.LOG"), "A\r\nB\r\nC\r\n");
}

TEST_F(NameScan, SameNameAsOftenAsItsEntriesInLogOrder) {
  std::string log, list;
  for (int i = 0; i < 300; ++i) {
    std::string name = (i % 3 == 0) ? "B.TXT" : "A.TXT";
    log += "----\r\nDatei: " + name + "\r\nText\r\n";
    list += name + "\r\n";
  }
  dir_.write("PUSALIDE.LOG", log);
  tool::run_name_scan();
  services::close_all();
  EXPECT_EQ(dir_.read("KRENVATO.LOG"), list);
  EXPECT_EQ(dir_.read("PUSALIDE.LOG"), log);
}

TEST_F(NameScan, MissingLogIs53BeforeTheNameListIsOpened) {
  dir_.write("KRENVATO.LOG", "alt\r\n");
  EXPECT_EQ(code_of([] { tool::run_name_scan(); }), 53);
  EXPECT_EQ(dir_.read("KRENVATO.LOG"), "alt\r\n");
}

TEST_F(NameScan, NameListThatIsADirectoryIs75) {
  dir_.write("PUSALIDE.LOG", "Datei: A\r\n");
  ASSERT_EQ(::mkdir(dir_.file("KRENVATO.LOG").c_str(), 0777), 0);
  EXPECT_EQ(code_of([] { tool::run_name_scan(); }), 75);
  // The ending closed the log: number 1 opens again.
  services::open_input(1, "PUSALIDE.LOG");
}

}  // namespace
