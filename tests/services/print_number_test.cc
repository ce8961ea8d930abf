// print_number on the console: the number field is the number's text and
// one blank, placed as one item.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "services/console/console.h"
#include "services/numbers.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace console = services::console;

// Standard output, and so the console's stream route, into a file for the
// test; what the console wrote is read back from there.
class PrintNumberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stdout);
    console::system_output("");  // whatever an earlier test printed goes out first
    saved_ = ::dup(1);
    int fd = ::open(dir_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    ::dup2(fd, 1);
    ::close(fd);
    if (console::route() != console::Route::stream) GTEST_SKIP() << "standard output was a terminal at start";
    console::print_line("");  // column 1
  }
  void TearDown() override {
    console::system_output("");
    ::dup2(saved_, 1);
    ::close(saved_);
  }
  // Everything printed since SetUp.
  std::string printed() {
    console::system_output("");
    std::string all = dir_.read("out");
    return all.substr(all.find("\r\n") + 2);
  }

  test_support::ScratchDir dir_;
  int saved_ = -1;
};

TEST_F(PrintNumberTest, PlacesTheTextAndOneBlank) {
  services::console::print_number(5);
  services::console::print_number(-2);
  services::console::print_number(2.5f);
  console::print_line("");
  EXPECT_EQ(printed(), " 5 -2  2.5 \r\n");
}

TEST_F(PrintNumberTest, TheTrailingBlankCountsForThePlacement) {
  // Two columns left: " 5" would still fit but the field " 5 " does not, so
  // the line ends before the field, not between the digit and its blank.
  std::string filler(static_cast<std::size_t>(console::width() - 2), 'x');
  console::print_text(filler);
  services::console::print_number(5);
  EXPECT_EQ(printed(), filler + "\r\n 5 ");
}

TEST_F(PrintNumberTest, FieldThatJustFitsStaysOnTheLine) {
  std::string filler(static_cast<std::size_t>(console::width() - 3), 'x');
  console::print_text(filler);
  services::console::print_number(5);
  EXPECT_EQ(printed(), filler + " 5 ");
}

}  // namespace
