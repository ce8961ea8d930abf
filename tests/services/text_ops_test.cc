// The text operations: the argument text, case and trimming, prefix, tail,
// search, equality and joining, and the failures they end the run with.

#include "services/text_ops.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/exit_seam.h"

namespace {

using namespace std::string_literals;
using services::Text;
using test_support::ending_code_of;

// Checks the text functions in services row by row, from tables of inputs and expected results.
// Rows are small structs, and the PrintTo overloads beside some of them make a failing row
// readable. Positions count from 1, with 0 for not found, and a fractional count or position is
// rounded to the nearest whole number, ties to even, before it is used. Operations that must fail
// run inside ending_code_of, which hands the code of the ended run back to be compared.
struct TextCase {
  std::string input;
  std::string expected;
};
// gtest finds this overload through the namespace of its argument, so it has to stay in the same
// namespace as TextCase.
void PrintTo(const TextCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.input); }

// Bytes shown with escapes for control bytes and NUL.
std::string printable(const std::string& s) { return ::testing::PrintToString(s); }

// Empty, but its name ties the TEST_P to its table; ToLower has a fixture of its own so that rows
// of the same struct do not run through both tests.
class NormaliseArgument : public ::testing::TestWithParam<TextCase> {};

TEST_P(NormaliseArgument, GivesTheArgumentText) {
  EXPECT_EQ(services::normalise_argument(GetParam().input), GetParam().expected)
      << "tail " << printable(GetParam().input);
}

// The literals are split after \x9A because a hex escape takes every hex digit that follows and
// would swallow the E. The s suffix keeps the bytes behind a NUL, which a plain literal would lose
// on its way into std::string. "7 \r" fixes the order: cutting first leaves "7 " and trimming then
// gives "7", while trimming first would find the CR at the end and keep the blank.
INSTANTIATE_TEST_SUITE_P(
    Tails, NormaliseArgument,
    ::testing::Values(TextCase{"   5  ", "5"}, TextCase{" ABC", "abc"}, TextCase{"     ", ""},
                      TextCase{"", ""}, TextCase{"\t", "\t"},          // a tab is not a blank
                      TextCase{"\t5 ", "\t5"}, TextCase{" 5\t", "5\t"},  // tabs stay at both ends
                      TextCase{"1 2", "1 2"},                          // inner blanks stay
                      TextCase{"&H10", "&h10"}, TextCase{"1E39", "1e39"},
                      TextCase{"Gr\x8E\x9A" "E", "gr\x8E\x9A" "e"},    // umlauts (cp437) unchanged
                      TextCase{"[@Z`z{]", "[@z`z{]"},                  // only A..Z change
                      TextCase{"7\rIGNORED", "7"}, TextCase{"7 \r", "7"},  // cut at CR, then trimmed
                      TextCase{"8\0NUL"s, "8"}, TextCase{"\0" "9"s, ""}));

class ToLower : public ::testing::TestWithParam<TextCase> {};

TEST_P(ToLower, ChangesOnlyAsciiCapitals) {
  EXPECT_EQ(services::to_lower(GetParam().input), GetParam().expected);
}

// "@" and "[" are the direct neighbours of A and Z, so a range that is off by one shows up here.
// C1 and DA are A and Z with the top bit set (41 and 5A plus 80), which must not be taken for
// capitals.
INSTANTIATE_TEST_SUITE_P(Texts, ToLower,
                         ::testing::Values(TextCase{"", ""}, TextCase{"Datei: ABC.TXT", "datei: abc.txt"},
                                           TextCase{"\x8E\x99\x9A\x80", "\x8E\x99\x9A\x80"},
                                           TextCase{"@AZ[", "@az["}, TextCase{"\xC1\xDA", "\xC1\xDA"}));

TEST(Trim, RemovesBlanksOnlyAtTheirOwnEnd) {
  EXPECT_EQ(services::trim_left("  a b  "), "a b  ");
  EXPECT_EQ(services::trim_right("  a b  "), "  a b");
  // The tab stops the trimming, so the blank behind it stays although it is near the start.
  EXPECT_EQ(services::trim_left("\t a"), "\t a");
  EXPECT_EQ(services::trim_right("a \t"), "a \t");
  EXPECT_EQ(services::trim_left("    "), "");
  EXPECT_EQ(services::trim_right("    "), "");
  EXPECT_EQ(services::trim_left(""), "");
  EXPECT_EQ(services::trim_left(" 12345"), "12345");
}

// Shared by two tests: the argument is a number of characters for left_part and a starting
// position for tail_from. It is a float so that rows can check the rounding.
struct PartCase {
  std::string text;
  float argument;
  std::string expected;
};
void PrintTo(const PartCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text) << ", " << c.argument; }

class LeftPart : public ::testing::TestWithParam<PartCase> {};

TEST_P(LeftPart, TakesTheFirstCharacters) {
  EXPECT_EQ(services::left_part(GetParam().text, GetParam().argument), GetParam().expected)
      << "n = " << GetParam().argument;
}

// 2.5 goes to 2 and 3.5 to 4; rounding halves up would give "abc" for the first. A count beyond
// the length is cut to the length, and -0.5 still counts as 0, whereas -0.51 in the failure table
// ends the run.
INSTANTIATE_TEST_SUITE_P(Cases, LeftPart,
                         ::testing::Values(PartCase{"abc", 0, ""}, PartCase{"abc", 5, "abc"},
                                           PartCase{"abc", 3, "abc"}, PartCase{"abc", 2, "ab"},
                                           PartCase{"", 7, ""}, PartCase{"Datei: X", 7, "Datei: "},
                                           PartCase{"abcd", 2.5f, "ab"},   // ties to even
                                           PartCase{"abcd", 3.5f, "abcd"},
                                           PartCase{"abcd", 1.4f, "a"}, PartCase{"abcd", 1.6f, "ab"},
                                           PartCase{"abcd", -0.5f, ""},    // rounds to 0
                                           PartCase{"a\0b"s, 3, "a\0b"s}));

class TailFrom : public ::testing::TestWithParam<PartCase> {};

TEST_P(TailFrom, TakesTheCharactersFromThePosition) {
  EXPECT_EQ(services::tail_from(GetParam().text, GetParam().argument), GetParam().expected)
      << "start = " << GetParam().argument;
}

// Starting one past the end, as with "abc" and 4, is as valid as 40 and gives the empty text. The
// last row is 0.75, which rounds to 1; 0.5 would round to 0 and end the run.
INSTANTIATE_TEST_SUITE_P(Cases, TailFrom,
                         ::testing::Values(PartCase{"abc", 4, ""}, PartCase{"abc", 3, "c"},
                                           PartCase{"abc", 1, "abc"}, PartCase{"abc", 40, ""},
                                           PartCase{"", 1, ""}, PartCase{"Datei: X.TXT", 8, "X.TXT"},
                                           PartCase{"Datei: ", 8, ""},
                                           PartCase{"abcd", 2.5f, "bcd"},  // 2.5 -> 2
                                           PartCase{"abcd", 1.5f, "bcd"},  // 1.5 -> 2
                                           PartCase{"abcd", 0.5f + 0.25f, "abcd"}));

struct FindCase {
  std::string text;
  std::string what;
  int position;
};
void PrintTo(const FindCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.what) << " in " << ::testing::PrintToString(c.text);
}

class FindText : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindText, GivesTheLeftmostPosition) {
  const FindCase& c = GetParam();
  EXPECT_EQ(services::find_text(c.text, c.what), c.position) << "'" << c.what << "' in '" << c.text << "'";
}

// An empty search text is found at 1, except in an empty text, where the answer is 0. In "a\0b =1"
// the blank is the fourth byte, so the search must run past the NUL. "aab" needs a second try from
// position 2 after the first one fails at its second byte.
INSTANTIATE_TEST_SUITE_P(Cases, FindText,
                         ::testing::Values(FindCase{"name =3", " =", 5}, FindCase{"a = b =1", " =", 2},
                                           FindCase{"", " =", 0}, FindCase{" ", " =", 0},
                                           FindCase{"abc", "", 1}, FindCase{"", "", 0},
                                           FindCase{" =", " =", 1}, FindCase{"x =", " =", 2},
                                           FindCase{"ABC", "b", 0},  // case-sensitive
                                           FindCase{"a\0b =1"s, " =", 4}, FindCase{"aab", "ab", 2},
                                           FindCase{"a", "ab", 0}, FindCase{"ab =", "b =", 2}));

TEST(TextEquality, ComparesLengthAndBytesExactly) {
  // The marker test: the first seven characters of a line against the marker.
  EXPECT_EQ(services::left_part("Datei: A", 7), Text("Datei: "));
  EXPECT_NE(services::left_part("datei: A", 7), Text("Datei: "));
  EXPECT_NE(Text("A"), Text("A "));
  // The left text has two bytes; a comparison that stopped at NUL would call the two equal.
  EXPECT_NE(Text("A\0"s), Text("A"));
}

TEST(Concat, JoinsUpToTheLongestText) {
  EXPECT_EQ(services::concat("ab", "cd"), "abcd");
  EXPECT_EQ(services::concat("", ""), "");
  Text half(16384, 'x');
  // Sized from the limit, so that the joined text has exactly the longest permitted length.
  Text rest(services::kMaxTextLength - half.size(), 'y');
  Text joined = services::concat(half, rest);
  EXPECT_EQ(joined.size(), services::kMaxTextLength);
  // substr counts from 0: index 16383 is the last x and 16384 the first y, so these two bytes
  // straddle the seam.
  EXPECT_EQ(joined.substr(16383, 2), "xy");
}

// The operation is held as a function so that it runs inside the protected call and not while the
// table is built. The text in what becomes part of the test's name, so it may hold only letters,
// digits and underscores.
struct FailureCase {
  const char* what;
  std::function<void()> operation;
  services::Code code;
};

class TextFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TextFailure, EndsTheRunWithItsCode) {
  // An operation that returns normally gives nullopt, which equals no code, so a missing failure
  // is caught as well.
  EXPECT_EQ(ending_code_of(GetParam().operation), GetParam().code);
}

// Code 6 means the rounded argument is outside -32768 to 32767, code 5 that it fits but the
// function cannot take it. 32767.5 rounds to 32768 and gets 6. -32769 is negative too, yet gets 6,
// so the range is decided before the sign. tail_from("", -3) shows that an empty text does not
// excuse a bad position.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFailure,
    ::testing::Values(
        FailureCase{"LeftPartNegative", [] { services::left_part("abc", -1); }, 5},
        FailureCase{"LeftPartJustBelowMinusHalf", [] { services::left_part("abc", -0.51f); }, 5},
        FailureCase{"TailFromZero", [] { services::tail_from("abc", 0); }, 5},
        FailureCase{"TailFromHalfRoundsToZero", [] { services::tail_from("abc", 0.5f); }, 5},
        FailureCase{"TailFromNegative", [] { services::tail_from("", -3); }, 5},
        FailureCase{"LeftPartBeyondWholeNumbers", [] { services::left_part("abc", 32767.5f); }, 6},
        FailureCase{"TailFromBeyondWholeNumbers", [] { services::tail_from("abc", 40000); }, 6},
        FailureCase{"LeftPartFarBelowWholeNumbers", [] { services::left_part("abc", -32769); }, 6},
        FailureCase{"ConcatOneTooLong",
                    [] { services::concat(Text(services::kMaxTextLength, 'a'), "b"); }, 5},
        FailureCase{"ConcatTwoHalvesTooLong", [] { services::concat(Text(16384, 'a'), Text(16384, 'b')); }, 5}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.what); });

}  // namespace
