// The shared descriptions of the log and count file lines: which lines are
// marker lines and what they name, the separator rule, the count line split.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tool/formats.h"

namespace {

using tool::formats::CountLine;
using tool::formats::entry_name;
using tool::formats::is_marker;
using tool::formats::is_separator;
using tool::formats::split_count_line;

// Takes the length along with the pointer, so a literal with a NUL inside keeps its bytes:
// "a\nb\0c"_b holds five, where building the string from the pointer alone would stop after three.
std::string operator""_b(const char* s, std::size_t n) { return std::string(s, n); }

struct MarkerCase {
  std::string line;
  bool marker;
  // Compared only when marker is true; the rows for other lines leave it empty.
  std::string name;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is reported by its
// line, quoted and with control bytes escaped.
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.line); }

class Markers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(Markers, PrefixIsExactAndTheNameIsTheRestUnchanged) {
  const MarkerCase& c = GetParam();
  EXPECT_EQ(is_marker(c.line), c.marker);
  if (c.marker) {
    EXPECT_EQ(entry_name(c.line), c.name);
  }
}

// The prefix is seven bytes, its one blank included, and is taken off once: "Datei:  zwei  " keeps
// its second blank and the trailing ones, and "Datei: Datei: X" names "Datei: X". The literal with
// \x9a is split in two because the C after it is a hex digit and would join the escape.
INSTANTIATE_TEST_SUITE_P(Cases, Markers,
                         ::testing::Values(MarkerCase{"Datei: A.TXT", true, "A.TXT"},
                                           MarkerCase{"Datei: ", true, ""},
                                           MarkerCase{"Datei:  zwei  ", true, " zwei  "},
                                           MarkerCase{"Datei: Datei: X", true, "Datei: X"},
                                           MarkerCase{"Datei: a\nb\0c"_b, true, "a\nb\0c"_b},
                                           MarkerCase{"Datei: C:\\K\x9a" "CHE", true, "C:\\K\x9a" "CHE"},
                                           MarkerCase{"Datei:", false, ""},
                                           MarkerCase{"Datei:X", false, ""},
                                           MarkerCase{"datei: X", false, ""},
                                           MarkerCase{"DATEI: X", false, ""},
                                           MarkerCase{" Datei: X", false, ""},
                                           MarkerCase{"Datei\t X", false, ""},
                                           MarkerCase{"", false, ""}));

// Both lines are shorter than the seven-byte prefix, "Datei:" by one byte, so a plain substr(7)
// would throw here instead of giving an empty name.
TEST(Markers, NameOfAShortLineIsEmpty) {
  EXPECT_EQ(entry_name("Datei:"), "");
  EXPECT_EQ(entry_name(""), "");
}

TEST(Separators, OnlyTheSameBytesAndLength) {
  const std::string sep = "==========";
  EXPECT_TRUE(is_separator("==========", sep));
  EXPECT_FALSE(is_separator("========== ", sep));
  EXPECT_FALSE(is_separator("=========", sep));
  // An empty separator is a valid one and matches just the empty line.
  EXPECT_TRUE(is_separator("", ""));
  EXPECT_FALSE(is_separator("Datei: A", "datei: a"));
}

struct CountCase {
  std::string line;
  // Counted from 1 at the blank of " =", so 0 is free to mean that no " =" was found; " =1" gives
  // 1 with an empty key.
  std::size_t position;
  // After a split, head is key plus " =", and head followed by after gives the whole line again.
  std::string key, head, after;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.line); }

class CountLines : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountLines, SplitAtTheFirstBlankEquals) {
  const CountCase& c = GetParam();
  CountLine parts = split_count_line(c.line);
  EXPECT_EQ(parts.position, c.position);
  EXPECT_EQ(parts.key, c.key);
  EXPECT_EQ(parts.head, c.head);
  EXPECT_EQ(parts.after, c.after);
}

// In "A  =5" the first blank has no equals sign behind it, so the split falls at 3 and the key
// keeps a blank. "A =B =1" splits at 2, leaving the later " =" in the rest. "A=1" and "X " lack
// the pair and give 0 with three empty parts.
INSTANTIATE_TEST_SUITE_P(Cases, CountLines,
                         ::testing::Values(CountCase{"A.TXT =3", 6, "A.TXT", "A.TXT =", "3"},
                                           CountCase{"X =2 old", 2, "X", "X =", "2 old"},
                                           CountCase{" =1", 1, "", " =", "1"},
                                           CountCase{"A =B =1", 2, "A", "A =", "B =1"},
                                           CountCase{"A  =5", 3, "A ", "A  =", "5"},
                                           CountCase{"A =", 2, "A", "A =", ""},
                                           CountCase{"N =1E+07", 2, "N", "N =", "1E+07"},
                                           CountCase{"A=1", 0, "", "", ""},
                                           CountCase{"keine Zahl", 0, "", "", ""},
                                           CountCase{"", 0, "", "", ""},
                                           CountCase{"M\x81ller Datei alt.txt =2", 21, "M\x81ller Datei alt.txt",
                                                     "M\x81ller Datei alt.txt =", "2"},
                                           CountCase{"X ", 0, "", "", ""},
                                           CountCase{"X = =", 2, "X", "X =", " ="}));

}  // namespace
