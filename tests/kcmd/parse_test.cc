// The interpreter's command line parser: words, the three redirection
// forms with and without blanks, and signs without a name.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kcmd/parse.h"

namespace {

using kcmd::parse_command_line;
using kcmd::Redirection;
using Kind = kcmd::Redirection::Kind;

// Feeds one line at a time to the parser and compares the words, the redirections and the syntax
// flag with a table. No process is started and no file is opened, so names in the table need not
// exist.
struct ParseCase {
  const char* name;
  std::string line;
  std::vector<std::string> words;
  std::vector<Redirection> redirections;
  bool syntax_error;
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

// Words and redirections are compared even when the line is in error, because the parser goes on
// after a bad sign and keeps what it finds. Both lists must be in the order of the line.
TEST_P(Parse, SplitsWordsAndRedirections) {
  const ParseCase& c = GetParam();
  kcmd::ParsedLine parsed = parse_command_line(c.line);
  EXPECT_EQ(parsed.words, c.words);
  EXPECT_EQ(parsed.redirections, c.redirections);
  EXPECT_EQ(parsed.syntax_error, c.syntax_error);
}

// In "x > >b" the first sign meets another sign where a name should be, which sets the flag, and
// ">b" is then read normally. In "x >>>b" the first two signs form an append without a name and
// the third takes b. Quotes do not group: "c d" in quotes gives two words, each keeping its quote.
INSTANTIATE_TEST_SUITE_P(
    Lines, Parse,
    ::testing::Values(
        ParseCase{"SortLine", "msort <krenvato.log >krenvato.tmp", {"msort"},
                  {{Kind::input, "krenvato.log"}, {Kind::output, "krenvato.tmp"}}, false},
        ParseCase{"CopyLine", "copy krenvato.tmp krenvato.anz >nul", {"copy", "krenvato.tmp", "krenvato.anz"},
                  {{Kind::output, "nul"}}, false},
        ParseCase{"NoBlanksAroundSigns", "msort<a>b", {"msort"}, {{Kind::input, "a"}, {Kind::output, "b"}}, false},
        ParseCase{"BlanksAfterSigns", "x <  a >\tb >>  c", {"x"},
                  {{Kind::input, "a"}, {Kind::output, "b"}, {Kind::append, "c"}}, false},
        ParseCase{"AppendWithoutBlank", "x>>log", {"x"}, {{Kind::append, "log"}}, false},
        ParseCase{"RedirectionBeforeCommand", ">out x y", {"x", "y"}, {{Kind::output, "out"}}, false},
        ParseCase{"RedirectionBetweenWords", "x a>o b", {"x", "a", "b"}, {{Kind::output, "o"}}, false},
        ParseCase{"TabsAndRunsOfBlanks", " \t a \t\t b  ", {"a", "b"}, {}, false},
        ParseCase{"OtherBytesBelongToWords", "a|b \"c d\" \x84", {"a|b", "\"c", "d\"", "\x84"}, {}, false},
        ParseCase{"EmptyLine", "", {}, {}, false},
        ParseCase{"OnlyBlanks", "   ", {}, {}, false},
        ParseCase{"SignAtEnd", "x >", {"x"}, {}, true},
        ParseCase{"SignBeforeSign", "x > >b", {"x"}, {{Kind::output, "b"}}, true},
        ParseCase{"ThreeSigns", "x >>>b", {"x"}, {{Kind::output, "b"}}, true},
        ParseCase{"InputSignAlone", "<", {}, {}, true}),
    [](const ::testing::TestParamInfo<ParseCase>& p) { return std::string(p.param.name); });

}  // namespace
