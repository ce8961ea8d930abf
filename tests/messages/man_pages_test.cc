// tests/messages/man_pages_test.cc: the manual pages against the message
// table, and the German pages (man/de/) against the English ones: the same
// sections in the same order, options, exit codes, environment variables
// and the other upper-case names (files, signals, character sets).

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "messages/cp437.h"
#include "messages/messages.h"

namespace {

struct Section {
  std::string heading;
  std::vector<std::string> lines;
};

struct Page {
  std::string path;
  std::vector<Section> sections;  // the lines before the first .SH are left out
};

// The lines of a page as groff gives them on POSIX: of the English pages'
// ".ie \n[windows]" choices (the Windows zip's reading) the ".el" part, one
// line or a "\{\ ... .\}" block. The German pages, installed on POSIX only,
// are held to that reading.
std::vector<std::string> posix_lines(std::istream& in) {
  std::vector<std::string> lines;
  bool skipping = false, keeping_block = false;
  for (std::string line; std::getline(in, line);) {
    if (skipping || keeping_block) {
      if (line == ".\\}") {
        skipping = keeping_block = false;
      } else if (!skipping) {
        lines.push_back(line);
      }
      continue;
    }
    if (line.starts_with(".ie \\n[windows] ")) {
      skipping = line.ends_with("\\{\\");
      continue;
    }
    if (line.starts_with(".el ")) {
      std::string rest = line.substr(4);
      if (rest == "\\{\\") {
        keeping_block = true;
      } else {
        lines.push_back(rest);
      }
      continue;
    }
    lines.push_back(line);
  }
  return lines;
}

Page read_page(const std::string& relative) {
  Page page{relative, {}};
  std::ifstream in(std::string(KRENVATO_SOURCE_DIR "/") + relative);
  EXPECT_TRUE(in) << relative;
  for (const std::string& line : posix_lines(in)) {
    if (line.starts_with(".SH ")) {
      page.sections.push_back({line.substr(4), {}});
    } else if (!page.sections.empty()) {
      page.sections.back().lines.push_back(line);
    }
  }
  return page;
}

// The German headings and the English ones they stand for.
const std::map<std::string, std::string>& english_heading() {
  static const std::map<std::string, std::string> table = {
      {"BEZEICHNUNG", "NAME"},      {"ÜBERSICHT", "SYNOPSIS"},     {"BESCHREIBUNG", "DESCRIPTION"},
      {"ARGUMENTE", "ARGUMENTS"},   {"OPTIONEN", "OPTIONS"},       {"KONSOLE", "CONSOLE"},
      {"TASTEN", "KEYS"},           {"BEFEHLSZEILEN", "COMMAND LINES"}, {"BEFEHLE", "COMMANDS"},
      {"DIAGNOSE", "DIAGNOSTICS"},  {"EXIT-STATUS", "EXIT STATUS"}, {"UMGEBUNG", "ENVIRONMENT"},
      {"DATEIEN", "FILES"},         {"SIEHE AUCH", "SEE ALSO"},
  };
  return table;
}

std::string in_english(const std::string& heading) {
  auto it = english_heading().find(heading);
  return it == english_heading().end() ? "untranslated heading " + heading : it->second;
}

const Section* find_section(const Page& page, const std::string& english) {
  for (const Section& s : page.sections) {
    if (s.heading == english || in_english(s.heading) == english) return &s;
  }
  return nullptr;
}

// Every match of pattern's first group in the section's lines (in the whole
// page without headings when english is empty).
std::set<std::string> matches(const Page& page, const std::string& english, const std::regex& pattern) {
  std::set<std::string> found;
  for (const Section& s : page.sections) {
    if (!english.empty() && s.heading != english && in_english(s.heading) != english) continue;
    for (const std::string& line : s.lines) {
      for (std::sregex_iterator it(line.begin(), line.end(), pattern), end; it != end; ++it) found.insert((*it)[1]);
    }
  }
  return found;
}

// Options as written in groff: \-h, \-\-version, /C, /?; a hyphen inside a
// word (Geräte\-E/A) is none.
const std::regex kOption(R"re((?:^|[ \t"]|\()((?:\\-)+[A-Za-z][A-Za-z-]*|/[A-Za-z?](?![A-Za-z])))re");
const std::regex kNumber(R"re((?:^|[^0-9A-Za-z])([0-9]+)(?![0-9]))re");
const std::regex kUpperName(R"re((?:^|[^A-Za-z0-9_])([A-Z][A-Z0-9_]{2,})(?![A-Za-z0-9_]))re");

// Upper-case names of the page, without its section headings (which the
// text names in its own language).
std::set<std::string> upper_names(const Page& page) {
  std::set<std::string> names = matches(page, "", kUpperName);
  for (const auto& [german, english] : english_heading()) {
    names.erase(german);
    std::istringstream words(english);
    for (std::string w; words >> w;) names.erase(w);
  }
  return names;
}

class GermanPage : public testing::TestWithParam<const char*> {};

TEST_P(GermanPage, SaysWhatTheEnglishPageSays) {
  const Page english = read_page(std::string("man/") + GetParam());
  const Page german = read_page(std::string("man/de/") + GetParam());
  std::vector<std::string> english_order, german_order;
  for (const Section& s : english.sections) english_order.push_back(s.heading);
  for (const Section& s : german.sections) german_order.push_back(in_english(s.heading));
  EXPECT_EQ(german_order, english_order) << "sections";
  EXPECT_EQ(matches(german, "", kOption), matches(english, "", kOption)) << "options";
  EXPECT_EQ(matches(german, "EXIT STATUS", kNumber), matches(english, "EXIT STATUS", kNumber)) << "exit codes";
  EXPECT_EQ(matches(german, "ENVIRONMENT", kUpperName), matches(english, "ENVIRONMENT", kUpperName))
      << "environment variables";
  EXPECT_EQ(upper_names(german), upper_names(english)) << "upper-case names";
}

INSTANTIATE_TEST_SUITE_P(Programs, GermanPage, testing::Values("krenvato.1", "msort.1", "kcmd.1"));

// The parser itself: a page that lacks an option, an exit code or a
// variable, or has a section of its own, is told apart.
TEST(ManPageComparison, SeesWhatDiffers) {
  Page english{"en", {{"SYNOPSIS", {".BR \\-\\-help \" | \" /?"}}, {"EXIT STATUS", {"0 or 1"}},
                      {"ENVIRONMENT", {".TP", ".B TMPDIR"}}}};
  Page german{"de", {{"ÜBERSICHT", {".B \\-\\-help"}}, {"EXIT-STATUS", {"0 oder 2"}},
                     {"UMGEBUNG", {".TP", ".B TMP"}}}};
  EXPECT_NE(matches(german, "", kOption), matches(english, "", kOption));
  EXPECT_NE(matches(german, "EXIT STATUS", kNumber), matches(english, "EXIT STATUS", kNumber));
  EXPECT_NE(upper_names(german), upper_names(english));
  EXPECT_EQ(matches(Page{"x", {{"D", {"Geräte\\-E/A\\-Fehler, \\-32768, /dev/null, /c"}}}}, "", kOption),
            (std::set<std::string>{"/c"}));
}

// The DIAGNOSTICS of krenvato's pages name every code below 256 that the
// table has a text for, each as a line ".B CODE TEXT" with the text exactly
// as the table has it (a hyphen written \-), and no code the table lacks.
class DiagnosticsOf : public testing::TestWithParam<const char*> {};

TEST_P(DiagnosticsOf, ListEveryCodeWithItsText) {
  const Page page = read_page(GetParam());
  const Section* diagnostics = find_section(page, "DIAGNOSTICS");
  ASSERT_NE(diagnostics, nullptr) << page.path;
  std::map<int, std::string> listed;
  for (const std::string& line : diagnostics->lines) {
    if (!line.starts_with(".B ")) continue;
    std::istringstream words(line.substr(3));
    int code = 0;
    if (!(words >> code)) continue;
    std::string text;
    std::getline(words >> std::ws, text);
    for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) text.erase(at, 1);
    EXPECT_TRUE(listed.emplace(code, text).second) << "listed twice: " << code;
  }
  for (int code = 1; code < 256; ++code) {
    const auto number = messages::message_number_of(static_cast<messages::Code>(code));
    if (!messages::has_message(number) || number == messages::kMsgCannotReport) {
      EXPECT_FALSE(listed.contains(code)) << "listed, but the table has no text: " << code;
      continue;
    }
    auto it = listed.find(code);
    if (it == listed.end()) {
      ADD_FAILURE() << "not listed: " << code;
      continue;
    }
    EXPECT_EQ(messages::to_cp437(it->second), messages::text_of(static_cast<messages::Code>(code))) << code;
  }
}

INSTANTIATE_TEST_SUITE_P(KrenvatoPages, DiagnosticsOf, testing::Values("man/krenvato.1", "man/de/krenvato.1"));

}  // namespace
