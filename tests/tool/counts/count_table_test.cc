// The count table: every count line comes back byte for byte, whether its
// count is kept as a number or as its bytes; the lines of a key come in
// file order; and the table never holds more than its budget, giving up
// only at a line that would take it over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/conversions.h"
#include "tests/support/count_table_lines.h"
#include "tool/counts/count_table.h"

namespace {

using test_support::CountTableLines;
using tool::counts::CountTable;

TEST(CountTable, GivesEveryLineBackAsAdded) {
  // Counts as the name count and the decisions write them, and texts after
  // " =" that are no number's own text.
  const std::vector<std::string> lines = {
      "A =1",       "B =9999999", "C =1E+07", "D =1.677722E+07", "E =0", "F =-1", "G =007",
      "H =2 old",   "I =",        "J = 3",    "K =1.5%",         "L =1e39", "M =-0", "N =&H10",
      " =4",        "O = =2",     "P  ==3",   "Q =3 =4",         "R =.5", "S =2.5E-07"};
  CountTable table;
  for (const std::string& line : lines) {
    std::size_t position = line.find(" =") + 1;
    ASSERT_NE(table.add(line, position, SIZE_MAX), CountTable::kNone) << line;
  }
  CountTableLines numbered(table);
  services::Text text;
  for (CountTable::Line i = 0; i < lines.size(); ++i) {
    numbered.text(i, text);
    EXPECT_EQ(text, lines[i]);
    EXPECT_EQ(numbered.key(i), lines[i].substr(0, lines[i].find(" =")));
  }
}

// The shrink decides on a plain count without reading the line's text, so
// a count is plain only where that text reads back as exactly the count:
// bare digits of a whole number below ten million, also after a decision
// wrote it, never a count whose text rounds it or one kept as bytes.
TEST(CountTable, APlainCountIsTheNumberItsTextReads) {
  struct Case {
    std::string line;
    bool plain;
    float count;
  };
  const std::vector<Case> cases = {
      {"A =1", true, 1},       {"B =9999999", true, 9999999}, {"C =1E+07", false, 0}, {"D =1.234568E+07", false, 0},
      {"E =0", true, 0},       {"F =-1", true, -1},           {"G =007", false, 0},   {"H =2 old", false, 0},
      {"I =.5", false, 0},     {"J =-0", false, 0},           {"K =1e39", false, 0},  {"L =", false, 0},
      {"M =-9999999", true, -9999999}};
  CountTable table;
  for (const Case& c : cases) table.add(c.line, c.line.find(" =") + 1, SIZE_MAX);
  CountTableLines numbered(table);
  for (CountTable::Line i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    float count = -1;
    EXPECT_EQ(table.plain_count(numbered.entry(i), count), c.plain) << c.line;
    if (!c.plain) continue;
    EXPECT_EQ(count, c.count) << c.line;
    EXPECT_EQ(count, services::store_number(services::parse_number(c.line.substr(3)))) << c.line;
  }
  // Counts written by a decision: 12345679 is written 1.234568E+07, which
  // reads as 12345680; a zero reached from below is the zero its text reads.
  services::Text text;
  float count = -1;
  table.set_count(numbered.entry(0), 12345679.0f);
  EXPECT_FALSE(table.plain_count(numbered.entry(0), count));
  table.set_count(numbered.entry(0), 2.5f);
  EXPECT_FALSE(table.plain_count(numbered.entry(0), count));
  table.set_count(numbered.entry(0), -0.0f);
  ASSERT_TRUE(table.plain_count(numbered.entry(0), count));
  EXPECT_FALSE(std::signbit(count));
  table.set_count(numbered.entry(6), 7);  // "G =007" becomes "G =7"
  ASSERT_TRUE(table.plain_count(numbered.entry(6), count));
  EXPECT_EQ(count, 7.0f);
  numbered.text(6, text);
  EXPECT_EQ(text, "G =7");
}

TEST(CountTable, ListsTheLinesOfAKeyInFileOrder) {
  CountTable table;
  const std::vector<std::string> lines = {"A =1", "B =1", "A =x =1", "a =1", "A =2 old", "A  =1"};
  for (const std::string& line : lines) table.add(line, line.find(" =") + 1, SIZE_MAX);
  CountTableLines numbered(table);
  EXPECT_EQ(numbered.with_key("A"), (std::vector<CountTable::Line>{0, 2, 4}));
  EXPECT_EQ(numbered.with_key("A "), (std::vector<CountTable::Line>{5}));
  EXPECT_TRUE(numbered.with_key("Z").empty());
}

TEST(CountTable, KeepsItsBudgetAtEveryLine) {
  for (std::size_t budget : {std::size_t{100}, std::size_t{5000}, std::size_t{3} << 20}) {
    CountTable table;
    std::size_t taken = 0;
    for (int i = 0; i < 200000; ++i) {
      std::string line = "C:\\DATEN\\ABLAGE\\NAME" + std::to_string(i) + ".TXT =" + std::to_string(i % 3 + 1);
      CountTable::Line added = table.add(line, line.find(" =") + 1, budget);
      ASSERT_LE(table.bytes(), budget);
      if (added == CountTable::kNone) break;
      ++taken;
    }
    EXPECT_LT(taken, 200000u) << "the budget " << budget << " ran out";
    if (budget > 1000) {
      EXPECT_GT(taken, 0u);
    }
    // What was taken is there, whole.
    services::Text text;
    if (taken > 0) {
      CountTableLines(table).text(static_cast<CountTable::Line>(taken - 1), text);
      EXPECT_EQ(text, "C:\\DATEN\\ABLAGE\\NAME" + std::to_string(taken - 1) + ".TXT =" +
                          std::to_string((taken - 1) % 3 + 1));
    }
  }
}

TEST(CountTable, ASetCountIsWrittenAsItsTextAndRestored) {
  CountTable table;
  table.add("X =2 old", 2, SIZE_MAX);
  CountTable::Entry line = table.first();
  CountTable::State before = table.state(line);
  table.set_count(line, 16777216.0f);
  services::Text text;
  table.text(line, text);
  EXPECT_EQ(text, "X =1.677722E+07");
  table.restore(line, before);
  table.text(line, text);
  EXPECT_EQ(text, "X =2 old");
}

// Two keys of the same 32-bit hash: a slot's hash agrees for both, and only
// the bytes tell them apart. The keys are of one length, so that the size
// compare lets them through to the bytes.
TEST(CountTable, KeysOfOneHashAreToldApartByTheirBytes) {
  std::unordered_map<std::uint32_t, std::string> seen;
  std::string first, second;
  for (int i = 0; second.empty(); ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "K%07d", i);
    auto [at, added] = seen.emplace(CountTable::hash(key), key);
    if (!added) {
      first = at->second;
      second = key;
    }
  }
  ASSERT_EQ(CountTable::hash(first), CountTable::hash(second));
  ASSERT_EQ(first.size(), second.size());
  // Others around them, and the two in both orders and more than once, so
  // that they stand in neighbouring slots and the chains run through both.
  const std::vector<std::string> lines = {first + " =3", "A =1", second + " =7", first + " =x", "B =2",
                                          second + " =8 old"};
  CountTable table;
  for (const std::string& line : lines) table.add(line, line.find(" =") + 1, SIZE_MAX);
  CountTableLines numbered(table);
  EXPECT_EQ(numbered.with_key(first), (std::vector<CountTable::Line>{0, 3}));
  EXPECT_EQ(numbered.with_key(second), (std::vector<CountTable::Line>{2, 5}));
  // A key of the same hash that was never added finds nothing, also
  // through a shorter or longer key with the same first bytes.
  EXPECT_TRUE(numbered.with_key(first.substr(1)).empty());
  EXPECT_TRUE(numbered.with_key(first + "X").empty());
  services::Text text;
  for (CountTable::Line i = 0; i < lines.size(); ++i) {
    numbered.text(i, text);
    EXPECT_EQ(text, lines[i]);
  }
}

// Enough lines to fill several blocks, with keys met again and texts kept
// as bytes among them: the lines come back by number and in order, and a
// key's lines by number, across the ends of the blocks.
TEST(CountTable, FindsEveryLineAcrossItsBlocks) {
  CountTable table;
  std::vector<std::string> lines;
  for (int i = 0; i < 150000; ++i) {
    std::string key = "C:\\DATEN\\ARCHIV\\" + std::string(static_cast<std::size_t>(i % 100000 % 23), 'X') + std::to_string(i % 100000);
    lines.push_back(key + (i % 7 == 0 ? " =" + std::to_string(i) + " alt" : " =" + std::to_string(i % 5 + 1)));
    ASSERT_EQ(table.add(lines.back(), key.size() + 1, SIZE_MAX), static_cast<CountTable::Line>(i));
  }
  services::Text text;
  CountTable::Entry e = table.first();
  for (CountTable::Line i = 0; i < lines.size(); ++i, e = table.next(e)) {
    ASSERT_NE(e, CountTable::Entry{}) << i;
    table.text(e, text);
    ASSERT_EQ(text, lines[i]);
  }
  EXPECT_EQ(e, CountTable::Entry{});
  CountTableLines numbered(table);
  for (int i : {0, 1, 31, 32, 33, 49999, 50000, 99999}) {
    std::vector<CountTable::Line> found =
        numbered.with_key(lines[static_cast<std::size_t>(i)].substr(0, lines[static_cast<std::size_t>(i)].find(" =")));
    std::vector<CountTable::Line> expected = {static_cast<CountTable::Line>(i)};
    if (i < 50000) expected.push_back(static_cast<CountTable::Line>(i + 100000));
    EXPECT_EQ(found, expected) << i;
  }
}

}  // namespace

namespace {

// The lines of a count file of `names` keys, `repeats` lines each (a key met
// again chains to its earlier lines), as the budget test takes them.
std::vector<std::string> count_lines(int names, int repeats) {
  std::vector<std::string> lines;
  for (int r = 0; r < repeats; ++r)
    for (int i = 0; i < names; ++i)
      lines.push_back("C:\\DATEN\\ABLAGE\\NAME" + std::to_string(i) + ".TXT =" + std::to_string(i % 3 + 1));
  return lines;
}

// How many lines a table takes within `budget`, with bytes() checked
// against it after every line; `reserved` keys are reserved first.
std::size_t lines_taken(const std::vector<std::string>& lines, std::size_t names, std::size_t budget,
                        std::size_t reserved) {
  CountTable table;
  if (reserved > 0) table.reserve(reserved, budget);
  EXPECT_LE(table.bytes(), budget);
  std::size_t taken = 0;
  for (const std::string& line : lines) {
    CountTable::Line added = table.add(line, line.find(" =") + 1, budget);
    EXPECT_LE(table.bytes(), budget) << "at line " << taken;
    if (added == CountTable::kNone) break;
    ++taken;
  }
  // Every key taken is found, at its lines.
  CountTableLines numbered(table);
  for (std::size_t i = 0; i < std::min(taken, names); i += 97) {
    std::string key = lines[i].substr(0, lines[i].find(" ="));
    std::vector<CountTable::Line> found = numbered.with_key(key);
    EXPECT_FALSE(found.empty()) << key;
    if (!found.empty()) {
      services::Text text;
      numbered.text(found.back(), text);
      EXPECT_EQ(text.substr(0, key.size()), key);
    }
  }
  return taken;
}

}  // namespace

// Slots reserved for a count of keys that is right, too high or too low (a
// count file that holds fewer keys than expected, every line of one key,
// or more) change nothing the budget decides: the table gives up at the
// same line as without the reserve and never holds more than the budget,
// also where the reserve alone would take the budget whole.
TEST(CountTable, ReservedSlotsGiveUpAtTheSameLine) {
  struct Case {
    const char* what;
    int names;
    int repeats;
  };
  const std::vector<Case> files = {{"distinct keys", 30000, 1}, {"every key three times", 10000, 3}, {"one key", 1, 30000}};
  for (const Case& file : files) {
    std::vector<std::string> lines = count_lines(file.names, file.repeats);
    for (std::size_t budget : {std::size_t{3000}, std::size_t{600000}, std::size_t{2500000}, std::size_t{3} << 20}) {
      const auto names = static_cast<std::size_t>(file.names);
      std::size_t plain = lines_taken(lines, names, budget, 0);
      for (std::size_t reserved : {std::size_t{1}, lines.size() / 2, lines.size(), lines.size() * 40, std::size_t{1} << 30}) {
        SCOPED_TRACE(std::string(file.what) + ", budget " + std::to_string(budget) + ", reserved " +
                     std::to_string(reserved));
        EXPECT_EQ(lines_taken(lines, names, budget, reserved), plain);
      }
    }
  }
}

// The text the work files are written from comes straight into the file's
// batch: the same bytes as text(), for counts held as numbers of every kind
// a decision writes and for texts kept as bytes.
TEST(CountTable, PutTextWritesTheLineAsTextGivesIt) {
  const std::vector<std::string> lines = {"A =1",  "B =9999999", "C =1E+07", "D =2 old", "E =0", "F =-1",
                                          "G =007", "H =",       " =4",      "I = =2",   "J =.5", "K =-0"};
  CountTable table;
  for (const std::string& line : lines) table.add(line, line.find(" =") + 1, SIZE_MAX);
  const std::vector<float> counts = {0.0f, -0.0f, 9.0f, 10.0f, 1234567.0f, 9999999.0f, 1e7f, 16777216.0f,
                                     -1.0f, -9999999.0f, -1e7f, 2.5f, -0.5f, 1e-8f, 3e38f};
  std::vector<char> room(CountTable::kLongestText);
  services::Text text;
  auto expect_same = [&](CountTable::Entry e) {
    table.text(e, text);
    char* end = table.put_text(e, room.data());
    EXPECT_EQ(std::string(room.data(), end), text);
  };
  for (CountTable::Entry e = table.first(); e != CountTable::Entry{}; e = table.next(e)) expect_same(e);
  for (float count : counts) {
    for (CountTable::Entry e = table.first(); e != CountTable::Entry{}; e = table.next(e)) {
      table.set_count(e, count);
      expect_same(e);
    }
  }
  // The longest line: a key of the longest text with a count kept as bytes.
  std::string longest = std::string(services::kMaxTextLength - 4, 'L') + " =x" + "y";
  CountTable wide;
  wide.add(longest, longest.find(" =") + 1, SIZE_MAX);
  char* end = wide.put_text(wide.first(), room.data());
  EXPECT_EQ(std::string(room.data(), end), longest);
}
