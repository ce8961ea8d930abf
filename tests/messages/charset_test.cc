// The glyphs of code page 437 in the character sets a terminal may expect,
// checked against the system's own converter (iconv), and the codeset names
// of nl_langinfo that choose them.

#include <iconv.h>

#include <gtest/gtest.h>

#include <string>

#include "messages/cp437.h"

namespace {

using messages::Charset;

// The glyph of byte in the character set named to, by iconv; empty when
// that set lacks it.
std::string converted(unsigned char byte, const char* to) {
  iconv_t cd = ::iconv_open(to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string glyph(messages::glyph_utf8(byte));
  char out[8];
  char* in_at = glyph.data();
  std::size_t in_left = glyph.size();
  char* out_at = out;
  std::size_t out_left = sizeof out;
  std::size_t done = ::iconv(cd, &in_at, &in_left, &out_at, &out_left);
  ::iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || in_left != 0) return {};
  return std::string(out, static_cast<std::size_t>(out_at - out));
}

struct SetCase {
  const char* name;
  Charset charset;
  const char* iconv_name;
};

class GlyphsInSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(GlyphsInSet, AreTheSetsOwnBytesElseQuestionMark) {
  ASSERT_EQ(converted('A', GetParam().iconv_name), "A") << "iconv lacks " << GetParam().iconv_name;
  int shown = 0;
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    std::string expected = converted(byte, GetParam().iconv_name);
    // Control bytes of the set are no glyphs: a terminal would act on them.
    if (expected.size() == 1 && (static_cast<unsigned char>(expected[0]) < 0x20 || expected[0] == '\x7f'))
      expected.clear();
    EXPECT_EQ(std::string(messages::glyph_in(byte, GetParam().charset)), expected.empty() ? "?" : expected)
        << "byte " << b;
    if (!expected.empty()) ++shown;
  }
  EXPECT_GT(shown, 95);  // at least ASCII's glyphs
}

INSTANTIATE_TEST_SUITE_P(Sets, GlyphsInSet,
                         ::testing::Values(SetCase{"Latin1", Charset::latin1, "ISO-8859-1"},
                                           SetCase{"Latin9", Charset::latin9, "ISO-8859-15"},
                                           SetCase{"Ascii", Charset::ascii, "ASCII"},
                                           SetCase{"Utf8", Charset::utf8, "UTF-8"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CodesetNames, ChooseTheCharset) {
  struct Case {
    const char* codeset;
    Charset charset;
  };
  const Case cases[] = {
      {"UTF-8", Charset::utf8},         {"utf8", Charset::utf8},
      {"ANSI_X3.4-1968", Charset::utf8},  // the C and POSIX locales
      {"", Charset::utf8},              {"ISO-8859-1", Charset::latin1},
      {"ISO8859-1", Charset::latin1},   {"ISO-8859-15", Charset::latin9},
      {"iso_8859-15", Charset::latin9}, {"ISO-8859-2", Charset::ascii},
      {"KOI8-R", Charset::ascii},       {"CP1252", Charset::ascii},
  };
  for (const Case& c : cases) EXPECT_EQ(messages::charset_of_codeset(c.codeset), c.charset) << c.codeset;
}

TEST(CodesetNames, TextKeepsLineEndsAndTabs) {
  EXPECT_EQ(messages::to_charset("a\r\n\tb\x0c", Charset::latin9), "a\r\n\tb?");
  EXPECT_EQ(messages::to_charset("\x84\x07", Charset::utf8), "ä•");
}

}  // namespace
