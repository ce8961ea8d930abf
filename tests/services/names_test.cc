// Name resolution: upper-casing, the directory in front, case-insensitive
// reach of existing files.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "services/names.h"
#include "tests/support/scratch_dir.h"

namespace {

using services::names::resolve_in;

TEST(Names, UpperCasesOnlyAsciiLetters) {
  // Bytes 0x84 and 0x94 are letters in code page 437, yet they lie above ASCII and must come back
  // unchanged.
  EXPECT_EQ(services::names::upper_ascii("krenvato.tmp \x84\x94"), "KRENVATO.TMP \x84\x94");
}

TEST(Names, NewFileGetsUpperCaseSpelling) {
  test_support::ScratchDir dir;
  auto r = resolve_in(dir.path(), "krenvato.tmp");
  EXPECT_EQ(r.full_name, dir.path() + "/KRENVATO.TMP");
  // With no file to match, the path to open falls back to the same upper-case spelling as
  // full_name.
  EXPECT_EQ(r.path, dir.path() + "/KRENVATO.TMP");
}

TEST(Names, ReachesExistingFileDifferingOnlyInCase) {
  test_support::ScratchDir dir;
  dir.write("Pusalide.log", "x");
  auto r = resolve_in(dir.path(), "PUSALIDE.LOG");
  // path takes the spelling found on disk, while full_name stays upper-case whatever the disk
  // holds.
  EXPECT_EQ(r.path, dir.path() + "/Pusalide.log");
  EXPECT_EQ(r.full_name, dir.path() + "/PUSALIDE.LOG");
}

TEST(Names, ExactUpperCaseSpellingWins) {
  test_support::ScratchDir dir;
  dir.write("krenvato.anz", "lower");
  dir.write("KRENVATO.ANZ", "upper");
  // Both spellings must exist side by side, so the scratch directory needs a case-sensitive file
  // system.
  EXPECT_EQ(resolve_in(dir.path(), "krenvato.anz").path, dir.path() + "/KRENVATO.ANZ");
}

TEST(Names, DirectoriesResolveComponentByComponent) {
  test_support::ScratchDir dir;
  ::mkdir(dir.file("Sub").c_str(), 0777);
  dir.write("Sub/data.txt", "x");
  EXPECT_EQ(resolve_in(dir.path(), "sub/DATA.TXT").path, dir.path() + "/Sub/data.txt");
  // Once a component is missing, the rest is upper-cased too.
  EXPECT_EQ(resolve_in(dir.path(), "none/x").path, dir.path() + "/NONE/X");
}

TEST(Names, AbsoluteNamesKeepTheirDirectory) {
  auto r = resolve_in("/somewhere", "/bin/sh");
  EXPECT_EQ(r.full_name, "/BIN/SH");
  // This relies on the machine having /bin/sh.
  EXPECT_EQ(r.path, "/bin/sh");
}

}  // namespace
