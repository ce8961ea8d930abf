// Numbers: whole-number rounding, reading a number from a text, storing it
// as a single-precision value and writing it as a text, with the failures.

#include "services/numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include "services/text_ops.h"
#include "tests/support/exit_seam.h"

namespace {

using namespace std::string_literals;
using test_support::ending_code_of;

// --- Rounding to whole numbers ---

struct RoundCase {
  float x;
  int whole;
};
void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.x; }

// The suite takes its inputs from the list below. A new boundary needs one more RoundCase there
// and no new test body.
class RoundToWhole : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundToWhole, RoundsToNearestTiesToEven) {
  EXPECT_EQ(services::round_to_whole(GetParam().x), GetParam().whole) << GetParam().x;
}

// The list goes from plain ties to the ends of the 16-bit range. 2.5 lies halfway and goes to the
// even 2, 3.5 to the even 4. 2.4999998f and 2.5000002f are the floats directly beside the tie, so
// they must go to their own sides, 2 and 3. -32768.5 would be out of range if ties went away from
// zero; to even it becomes -32768 and still fits.
INSTANTIATE_TEST_SUITE_P(Cases, RoundToWhole,
                         ::testing::Values(RoundCase{2.5f, 2}, RoundCase{3.5f, 4}, RoundCase{-2.5f, -2},
                                           RoundCase{-3.5f, -4}, RoundCase{0.5f, 0}, RoundCase{1.5f, 2},
                                           RoundCase{2.4999998f, 2}, RoundCase{2.5000002f, 3},
                                           RoundCase{-0.0f, 0}, RoundCase{7, 7},
                                           RoundCase{32767, 32767}, RoundCase{32767.4f, 32767},
                                           RoundCase{-32768, -32768},
                                           RoundCase{-32768.5f, -32768}));  // the tie goes to the even end

TEST(RoundToWholeFailure, OutsideSixteenBitsIsOverflow) {
  // The range is judged after rounding. 32767.5 is a tie whose even neighbour is 32768, one too
  // many, while 32767.4f in the list above still gives 32767. At the lower end -32768.6f rounds to
  // -32769 and fails. Infinities and NaN have no whole number and must end with the same code.
  for (float x : {32767.5f, 32768.0f, -32768.6f, -32769.0f, 1e10f, -1e30f, INFINITY, -INFINITY, NAN}) {
    // The rounded value is discarded, as the check is on the code the call ends with. This file
    // expects 6 for a value out of range and 13 for a type mark or sign that does not fit the
    // number.
    EXPECT_EQ(ending_code_of([x] { services::round_to_whole(x); }), 6) << x;
  }
}

// --- Reading numbers ---

struct ParseCase {
  std::string text;
  double value;
};
// PrintToString quotes and escapes the text, so cases made of blanks, tabs, CR or an embedded NUL
// can be told apart in a test report.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

// Bytes shown with escapes for control bytes and NUL.
std::string printable(const std::string& s) { return ::testing::PrintToString(s); }

// Three lists feed this suite: Decimal for syntax and marks, Significand for digit limits and the
// reading window, and Radix for hexadecimal and octal numbers.
class ParseNumber : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumber, ReadsTheNumberAtTheStart) {
  const ParseCase& c = GetParam();
  double got = services::parse_number(c.text);
  // The comparison is exact, with no tolerance. The reader has to arrive at the same double as the
  // compiler does for the literal, for example 0.01 from "1D-2".
  EXPECT_EQ(got, c.value) << printable(c.text);
  // 0.0 and -0.0 compare equal, so the check above cannot see a negative zero. The sign bit is
  // compared as well: "-0", "-.0e5" and the underflowing "-1e-400" must give plain +0.
  EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << printable(c.text) << ": sign of zero";
}

// Blanks, tabs, CR and LF may stand between digits, so "1\t2\r3\n4" is 1234. An exponent letter
// without digits counts as exponent 0 ("1e+" is 1), and the exponent ends at a second point, so
// "1e5.5" is 100000. A mark counts when it follows the number, even after a blank, as in "1 %". In
// "5 x%" the x ends the number first, so the mark is not applied. The % and & cases that pass sit
// at the ends of the 16-bit and 32-bit ranges.
INSTANTIATE_TEST_SUITE_P(
    Decimal, ParseNumber,
    ::testing::Values(
        ParseCase{"5x", 5}, ParseCase{"  5", 5}, ParseCase{"+5", 5}, ParseCase{"- 5", -5},
        ParseCase{"1 2", 12}, ParseCase{"\t\n 7", 7}, ParseCase{"1\t2\r3\n4", 1234},
        ParseCase{"1e3", 1000}, ParseCase{"1d3", 1000}, ParseCase{"1e 3", 1000}, ParseCase{"1E+2", 100},
        ParseCase{"1D-2", 0.01}, ParseCase{"1 e - 2", 0.01}, ParseCase{"2.5e1", 25},
        ParseCase{"1e", 1}, ParseCase{"1e+", 1}, ParseCase{"1ex", 1}, ParseCase{"1e5.5", 100000},
        ParseCase{"", 0}, ParseCase{"x", 0}, ParseCase{".", 0}, ParseCase{"-", 0}, ParseCase{"E5", 0},
        ParseCase{"-E5", 0}, ParseCase{"  ", 0}, ParseCase{"\t", 0},
        ParseCase{"1,5", 1}, ParseCase{".5", 0.5}, ParseCase{"5.", 5}, ParseCase{"1.2.3", 1.2},
        ParseCase{"-0", 0}, ParseCase{"-0.000", 0}, ParseCase{"-.0e5", 0}, ParseCase{"0e99999", 0},
        ParseCase{"-0.5", -0.5}, ParseCase{"00012", 12}, ParseCase{"0.0015", 0.0015},
        ParseCase{"\r5", 5},  // CR is ignored inside a decimal number, also before it
        ParseCase{"5!", 5}, ParseCase{"5#", 5}, ParseCase{"5 %", 5}, ParseCase{"5%", 5}, ParseCase{"5&", 5},
        ParseCase{"-32768%", -32768}, ParseCase{"32767%", 32767}, ParseCase{"-0%", 0},
        ParseCase{"2147483647&", 2147483647.0}, ParseCase{"-2147483648&", -2147483648.0},
        ParseCase{"1.5!", 1.5}, ParseCase{"1e2#", 100}, ParseCase{"x%", 0}, ParseCase{"5 x%", 5},
        ParseCase{"5\x00%"s, 5},  // a NUL ends the number and is no type mark
        ParseCase{"1e39", 1e39}, ParseCase{"1e-50", 1e-50}, ParseCase{"1e-400", 0},
        ParseCase{"-1e-400", 0}, ParseCase{"-11d-401", 0},  // too small for a denormal: +0
        ParseCase{"4.9406564584124654e-324", 4.9406564584124654e-324},  // the smallest denormal
        ParseCase{"1.7976931348623156e308", 1.7976931348623156e308}, ParseCase{"1e308", 1e308},
        ParseCase{"&", 0}, ParseCase{"1 %", 1}));

// Digits beyond the eighteenth are dropped, not rounded; before the point
// they still count for the magnitude.
INSTANTIATE_TEST_SUITE_P(
    Significand, ParseNumber,
    ::testing::Values(ParseCase{"12345678901234567890", 12345678901234567800.0},
                      ParseCase{"123456789012345678999", 123456789012345678000.0},
                      ParseCase{"0.1234567890123456789", 0.123456789012345678},
                      ParseCase{"0.000000000000000000001234567890123456789", 1.23456789012345678e-21},
                      ParseCase{"999999999999999999.9", 999999999999999999.0},
                      ParseCase{"9007199254740993", 9007199254740992.0},  // 2^53 + 1: to nearest even
                      ParseCase{std::string("1") + std::string(300, '0'), 1e254},       // only 255 characters take part
                      ParseCase{std::string(300, ' ') + "42", 42},         // the window starts after the skip
                      ParseCase{std::string("1") + std::string(253, ' ') + "23", 12},   // ... and ends 255 later
                      ParseCase{"1e-32767", 0}, ParseCase{"1e-99999", 0},
                      ParseCase{"0.001e-32767", 0}, ParseCase{std::string("1") + std::string(200, '0') + "e-32767", 0},
                      ParseCase{std::string("1") + std::string(100, '0') + "e-400", 1e-300}));

// Without a sign or an & mark, values of 8000 to ffff hex fold to negative 16-bit numbers: &hffff
// is 65535 - 65536 = -1. &h10000 stays 65536, and from 80000000 the fold is over 32 bits. A
// written minus turns folding off, so &h-ffffffff is -4294967295; so does a closing &, which makes
// &h8000& 32768. A bare & means octal, hence &17 is 15 and &178 stops before the 8. In the last
// case the 255-character window starts after "&h": 254 zeros and one 1 fit, the second 1 does not.
INSTANTIATE_TEST_SUITE_P(
    Radix, ParseNumber,
    ::testing::Values(ParseCase{"&h10", 16}, ParseCase{"&H10", 16}, ParseCase{"&o17", 15}, ParseCase{"&O17", 15},
                      ParseCase{"&17", 15}, ParseCase{"&hffff", -1}, ParseCase{"&h8000", -32768},
                      ParseCase{"&h7fff", 32767}, ParseCase{"&h10000", 65536}, ParseCase{"&h-10", -16},
                      ParseCase{"&h+10", 16}, ParseCase{"&h", 0}, ParseCase{"&", 0}, ParseCase{"&x", 0},
                      ParseCase{"&8", 0}, ParseCase{"&178", 15}, ParseCase{"&hFfG", 255},
                      ParseCase{"&h 10", 0},  // nothing is skipped inside a radix number
                      ParseCase{"  &h10", 16}, ParseCase{"&h7fffffff", 2147483647.0},
                      ParseCase{"&h80000000", -2147483648.0}, ParseCase{"&hffffffff", -1},
                      ParseCase{"&h-ffffffff", -4294967295.0}, ParseCase{"&h-8000", -32768},
                      ParseCase{"&h8000&", 32768}, ParseCase{"&hffff&", 65535}, ParseCase{"&hffff%", -1},
                      ParseCase{"&hffffffff%", -1}, ParseCase{"&h-7fffffff&", -2147483647.0},
                      ParseCase{"&h-80000000&", -2147483648.0}, ParseCase{"&%", 0},
                      ParseCase{"&o37777777777", -1}, ParseCase{"&hffff!", -1},
                      // A digit that would exceed 32 bits ends the number.
                      ParseCase{"&h123456789", 305419896.0}, ParseCase{"&hfffffffff%", -1},
                      ParseCase{"&h" + std::string(254, '0') + "11", 1}));

// An exponent beyond 32767 in magnitude counts as 32767; it does not wrap
// around, and the digits before the point cannot bring it back into range.
TEST(ParseNumberExponent, ClampsTheWrittenExponent) {
  // 65541 is 65536 + 5, so an exponent kept in 16 bits would wrap to 5 and give 0.00001 instead of
  // 0.
  EXPECT_EQ(services::parse_number("1e-65541"), 0.0);
  // The same trap for 32 bits: 4294967301 is 2^32 + 5.
  EXPECT_EQ(services::parse_number("1e-4294967301"), 0.0);
  // The 200 zeros raise the magnitude to 10^200, but with the exponent held at -32767 the value is
  // 10^-32567, far below the smallest denormal.
  EXPECT_EQ(services::parse_number(std::string("1") + std::string(200, '0') + "e-99999"), 0.0);
}

struct FailingParse {
  std::string text;
  // The code the run must end with; a case that returns a number instead is a failure of the test.
  services::Code code;
};
void PrintTo(const FailingParse& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class ParseNumberFailure : public ::testing::TestWithParam<FailingParse> {};

TEST_P(ParseNumberFailure, EndsTheRunWithItsCode) {
  const FailingParse& c = GetParam();
  EXPECT_EQ(ending_code_of([&] { services::parse_number(c.text); }), c.code) << "'" << c.text << "'";
}

// The % and & marks demand a whole number written without point or exponent, so "5.%" and "1E2%"
// fail although 5 and 100 would fit. A mark with no digits before it fails too, as "%" and "-%"
// show, in contrast to "x%", which reads as 0. The range follows the mark: "32768%" fails where
// "-32768%" passes. &h80000000& is not folded, so it is 2147483648, one above the 32-bit maximum.
// A sign is accepted after the radix prefix, not before it, hence "-&h10" fails.
INSTANTIATE_TEST_SUITE_P(
    TypeMarks, ParseNumberFailure,
    ::testing::Values(FailingParse{"1.5%", 13}, FailingParse{"40000%", 13}, FailingParse{"%", 13},
                      FailingParse{"1E2%", 13}, FailingParse{"1e%", 13}, FailingParse{"5.%", 13},
                      FailingParse{"-%", 13}, FailingParse{".%", 13}, FailingParse{"32768%", 13},
                      FailingParse{"-32769%", 13}, FailingParse{"1.5&", 13},
                      FailingParse{"2147483648&", 13}, FailingParse{"-2147483649&", 13},
                      FailingParse{"99999999999999999999%", 13},
                      FailingParse{"&h10000%", 13}, FailingParse{"&h-8001%", 13},
                      FailingParse{"&h80000000&", 13}, FailingParse{"&hffffffff&", 13},
                      FailingParse{"&h-80000001&", 13}, FailingParse{"-&h10", 13}));

// Too large ends the run, whereas too small quietly becomes 0. 1e65541 and 1e4294967301 would pass
// as 1e5 if the exponent wrapped. The last case marks the exact limit: a text that reads as the
// largest double is already refused, while 1.7976931348623156e308 in the Decimal list is accepted.
INSTANTIATE_TEST_SUITE_P(
    Magnitude, ParseNumberFailure,
    ::testing::Values(FailingParse{"1e400", 6}, FailingParse{"-1e400", 6}, FailingParse{"1e309", 6},
                      FailingParse{"1e32768", 6}, FailingParse{"1e65541", 6},
                      FailingParse{"1e4294967301", 6}, FailingParse{"1.8e308", 6},
                      FailingParse{"1.7976931348623157e308", 6}));  // reaches the largest double

// --- Storing as single precision ---

TEST(StoreNumber, RoundsToNearestEven) {
  // Above 2^24 neighbouring floats are 2 apart, so an odd whole number there is a tie. 16777217
  // goes down to 16777216 and 16777219 goes up to 16777220; together they rule out rounding ties
  // in one fixed direction.
  EXPECT_EQ(services::store_number(16777217.0), 16777216.0f);  // tie: even
  EXPECT_EQ(services::store_number(16777219.0), 16777220.0f);  // tie: even
  EXPECT_EQ(services::store_number(12345678.0), 12345678.0f);
  EXPECT_EQ(services::store_number(0.1), 0.1f);
  // Less than half the smallest denormal becomes zero and is not a failure.
  EXPECT_EQ(services::store_number(1e-50), 0.0f);
  EXPECT_EQ(services::store_number(1e-45), 1e-45f);  // a denormal
  EXPECT_EQ(services::store_number(-3.0), -3.0f);
  EXPECT_EQ(services::store_number(FLT_MAX), FLT_MAX);
  // Just below the halfway point to 2^128 still rounds down to FLT_MAX.
  EXPECT_EQ(services::store_number(std::nextafter(0x1.ffffffp127, 0.0)), FLT_MAX);
}

TEST(StoreNumber, TooLargeForSinglePrecisionIsOverflow) {
  // 0x1.ffffffp127 is exactly halfway between FLT_MAX and 2^128. The tie goes to the even side,
  // which is 2^128, so it overflows, while the double just below it is accepted in the test above.
  // NaN ends with the same code as the infinities.
  for (double v : {1e39, -1e39, 0x1.ffffffp127, -0x1.ffffffp127, 1e300, DBL_MAX, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    EXPECT_EQ(ending_code_of([v] { services::store_number(v); }), 6) << v;
  }
}

// --- Writing numbers ---

struct TextOfCase {
  float x;
  std::string text;
};
// Hexfloat shows the exact value. In the default six digits, 12345665 and 12345675 would look the
// same.
void PrintTo(const TextOfCase& c, std::ostream* os) { *os << std::hexfloat << c.x; }

// One expected text serves three writers: the one returning a text with its sign position, the one
// appending to a text, and the one filling a character field. The last two leave out the leading
// blank but keep a minus.
class NumberText : public ::testing::TestWithParam<TextOfCase> {};

TEST_P(NumberText, WritesSignPositionAndDigits) {
  EXPECT_EQ(services::number_text(GetParam().x), GetParam().text) << GetParam().x;
  // As a count line holds it: without the blank of the sign position,
  // appended to what is there.
  services::Text own = "A =";
  // The text starts out non-empty so that a writer which replaces the contents, or trims what was
  // there, is noticed.
  services::append_own_number_text(own, GetParam().x);
  services::Text expected = "A =";
  expected += services::trim_left(GetParam().text);
  EXPECT_EQ(own, expected) << GetParam().x;
  // The same text written into a field.
  char field[16];
  // The returned pointer marks the end of the text, and the string is built from that range
  // without relying on a terminating NUL. The longest text in these lists, "-3.402823E+38", takes
  // 13 of the 16 characters.
  char* end = services::put_own_number_text(GetParam().x, field);
  EXPECT_EQ(std::string(field, end), services::trim_left(GetParam().text)) << GetParam().x;
}

// These cases fix the choice between plain and exponent form. Up to seven digits before the point
// stay plain, so 9999999 is plain and 10000000 is 1E+07. After the point seven places are the
// limit: .0000001 fits, but 0.01234567 would need eight and becomes 1.234567E-02. Trailing zeros
// are dropped before that choice. 99999997952 rounds to seven digits with a carry through the
// nines, giving 1E+11.
INSTANTIATE_TEST_SUITE_P(
    Examples, NumberText,
    ::testing::Values(TextOfCase{1, " 1"}, TextOfCase{2, " 2"}, TextOfCase{10, " 10"}, TextOfCase{0.5f, " .5"},
                      TextOfCase{2.5f, " 2.5"}, TextOfCase{-3, "-3"}, TextOfCase{-0.5f, "-.5"}, TextOfCase{0, " 0"},
                      TextOfCase{-0.0f, " 0"}, TextOfCase{100, " 100"}, TextOfCase{1234567, " 1234567"},
                      TextOfCase{9999999, " 9999999"}, TextOfCase{10000000, " 1E+07"},
                      TextOfCase{12345678, " 1.234568E+07"}, TextOfCase{16777216, " 1.677722E+07"},
                      TextOfCase{1e20f, " 1E+20"}, TextOfCase{99999997952.0f, " 1E+11"}, TextOfCase{0.1f, " .1"},
                      TextOfCase{0.0015f, " .0015"}, TextOfCase{0.0000001f, " .0000001"},
                      TextOfCase{0.00000015f, " 1.5E-07"}, TextOfCase{0.01234567f, " 1.234567E-02"},
                      TextOfCase{2.0f / 3.0f, " .6666667"}));

// 12345665 has the digits 1234566 followed by 5; half up gives 1234567, where ties to even would
// keep 1234566. The carry can also lengthen the nines away, as in 4999999.5 to 5000000, whereas
// 0.99999994f is cut after seven nines because the next digit is 4. FLT_TRUE_MIN and 1e-45f are
// the same float and must share one text. Infinities and NaN keep the sign position like numbers
// do.
INSTANTIATE_TEST_SUITE_P(
    Edges, NumberText,
    ::testing::Values(TextOfCase{12345675, " 1.234568E+07"},  // half up on the decimal digits
                      TextOfCase{12345665, " 1.234567E+07"},  // not to even
                      TextOfCase{-12345675, "-1.234568E+07"}, TextOfCase{4999999.5f, " 5000000"},
                      TextOfCase{0.99999994f, " .9999999"}, TextOfCase{999999.9375f, " 999999.9"},
                      TextOfCase{1234567.5f, " 1234568"}, TextOfCase{0.00000001f, " 1E-08"},  // 9.99999994E-09
                      TextOfCase{0.000001f, " .000001"}, TextOfCase{0.1234567f, " .1234567"},
                      TextOfCase{1.5e-7f, " 1.5E-07"}, TextOfCase{123.456f, " 123.456"},
                      TextOfCase{FLT_MAX, " 3.402823E+38"}, TextOfCase{-FLT_MAX, "-3.402823E+38"},
                      TextOfCase{FLT_MIN, " 1.175494E-38"}, TextOfCase{FLT_TRUE_MIN, " 1.401298E-45"},
                      TextOfCase{1e-45f, " 1.401298E-45"}, TextOfCase{3e-45f, " 2.802597E-45"},
                      TextOfCase{1e38f, " 1E+38"},  // 9.99999968E+37: the carry runs through seven nines
                      TextOfCase{65536, " 65536"}, TextOfCase{1e7f - 1, " 9999999"},
                      TextOfCase{INFINITY, " INF"}, TextOfCase{-INFINITY, "-INF"}, TextOfCase{NAN, " NAN"}));

// The text of a whole number from its own digits: as number_text of the
// same value wherever a float holds it and rounds it once; beyond, the
// whole number rounded, not the float nearest to it.
struct WholeTextCase {
  // Kept as a 64-bit whole number up to the assertion, since a detour through float would already
  // lose digits above 2^24.
  std::int64_t n;
  std::string text;
};
void PrintTo(const WholeTextCase& c, std::ostream* os) { *os << c.n; }

class WholeNumberText : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(WholeNumberText, RoundsTheWholeNumberToSevenDigits) {
  const WholeTextCase& c = GetParam();
  EXPECT_EQ(services::whole_number_text(c.n), c.text);
  services::Text own = "A =";
  services::append_own_whole_text(own, c.n);
  EXPECT_EQ(own, "A =" + services::trim_left(c.text));
  char field[16];
  char* end = services::put_own_whole_text(c.n, field);
  EXPECT_EQ(std::string(field, end), services::trim_left(c.text));
}

// Rounding works on the decimal digits of the whole number, half up: 12345674 ends in ...567 and
// 12345675 in ...568. 99999995 carries through to 1E+08, while 99999994 keeps its seven nines. The
// magnitude of INT64_MIN does not fit in an int64_t, so simply negating the value would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeNumberText,
    ::testing::Values(WholeTextCase{0, " 0"}, WholeTextCase{1, " 1"}, WholeTextCase{-1, "-1"},
                      WholeTextCase{9999999, " 9999999"}, WholeTextCase{-9999999, "-9999999"},
                      WholeTextCase{10000000, " 1E+07"}, WholeTextCase{10000001, " 1E+07"},
                      WholeTextCase{10000005, " 1.000001E+07"}, WholeTextCase{12345678, " 1.234568E+07"},
                      WholeTextCase{12345675, " 1.234568E+07"}, WholeTextCase{12345674, " 1.234567E+07"},
                      WholeTextCase{16777217, " 1.677722E+07"},   // a float holds 16777216
                      WholeTextCase{123456749, " 1.234567E+08"},  // the float nearest is 123456752
                      WholeTextCase{123456750, " 1.234568E+08"}, WholeTextCase{99999995, " 1E+08"},
                      WholeTextCase{99999994, " 9.999999E+07"}, WholeTextCase{-12345678, "-1.234568E+07"},
                      WholeTextCase{INT64_MAX, " 9.223372E+18"}, WholeTextCase{INT64_MIN, "-9.223372E+18"}));

TEST(WholeNumberText, AsNumberTextBelowTenMillion) {
  // Steps by 1 from -20000 to 20000, then by 997 to keep the run short while still reaching seven
  // digits. The whole range lies below 2^24, so the cast to float is exact and both writers get
  // the same value.
  for (std::int64_t n = -20000; n <= 9999999; n += n < 20000 ? 1 : 997) {
    // ASSERT ends the loop at the first difference, so one broken rule does not produce thousands
    // of reports.
    ASSERT_EQ(services::whole_number_text(n), services::number_text(static_cast<float>(n))) << n;
  }
}

// The count file writes trim_left(number_text(count)) and reads it back.
TEST(NumberTextRoundTrip, CountsBeyondSevenDigits) {
  // Runs the complete path: write, drop the sign blank, read as double, store as float. A loss at
  // one of these steps shows in the result.
  auto round_trip = [](float x) { return services::store_number(services::parse_number(services::trim_left(services::number_text(x)))); };
  EXPECT_EQ(services::trim_left(services::number_text(10)), "10");
  // Beyond seven digits a count survives if its further digits are zeros, as here.
  EXPECT_EQ(round_trip(10000000), 10000000.0f);
  EXPECT_EQ(services::trim_left(services::number_text(10000000)), "1E+07");
  // 1.234568E+07 reads back as 12345680, two more than was written. That value has seven
  // significant digits, so writing and reading it again changes nothing further.
  EXPECT_EQ(round_trip(12345678), 12345680.0f);
  // The eighth digit is lost the same way: 1.677722E+07 is 16777220, which a float holds exactly,
  // so the difference of 4 comes from the text and not from storing.
  EXPECT_EQ(round_trip(16777216), 16777220.0f);
}

}  // namespace
