// End-to-end: the banner and the ways a run ends, on the stream route.

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::run_program;

TEST(Banner, BannerLinesAreExactBytes) {
  // The banner as the users' scripts read it, byte for byte.
  std::string expected =
      "KRENVATO - Logfiles PUSALIDE verkleinern.\r\n"
      "(C) KRENVATO-Entwickler, Version 1.01 vom 22. September 2006.\r\n"
      "Siehe auch https://krenvato.example.org/\r\n";
  EXPECT_EQ(e2e::banner(), expected);
}

}  // namespace
