// fuzz/count_line_fuzz.cc: count lines as the formats split them and as the
// log shrink reads, rewrites and indexes them.
//
// The input is a count file: its lines are separated by NUL bytes, which a
// line read from a file never holds, so every other byte can stand in one.
// Lines of up to 32767 bytes (the longest text) take part. For each line:
// - split_count_line gives what a reference split written here gives: the
//   1-based position of the first blank followed by an equals sign, the
//   bytes before it as the key, the key and " =" as the head, the bytes
//   after " =" as after; a line without " =" gives position 0 and empty
//   parts; and find_text(line, " =") finds the same position;
// - the log shrink's reading, with Numbers as positions: left_part(line,
//   position - 1) and left_part(line, position + 1) are the key and the
//   head; tail_from(line, position + 2) is after, or ends the run with 6
//   when position + 2 is beyond 32767;
// - the count read from after (parse_number, stored) ends the run only with
//   6 or 13; else the line rewritten as the log shrink does (the head and
//   trim_left(number_text(count less one))) ends the run with 5 exactly when
//   it is longer than 32767 bytes; else it splits at the same place with the
//   same key, and its count reads back as the count less one within seven
//   digits, exactly for whole counts up to 9999999.
// Then every count line goes into a CountTable under its key: the table
// gives every line's text back byte for byte (also after a count was set
// and the state before it restored), and for every key (and some keys that
// are not there) it lists exactly the count lines with that key, in file
// order.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "services/conversions.h"
#include "services/text.h"
#include "tests/support/count_table_lines.h"
#include "tool/counts/count_table.h"
#include "tool/formats.h"

namespace {

using fuzz::ending_code_of;
using fuzz::require;
using services::Number;
using services::Text;
using test_support::CountTableLines;
using tool::counts::CountTable;
using tool::formats::split_count_line;

using KeyLines = std::map<std::string, std::vector<CountTable::Line>, std::less<>>;

struct ReferenceSplit {
  std::size_t position = 0;
  std::string key, head, after;
};

ReferenceSplit reference_split(std::string_view line) {
  ReferenceSplit s;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] != ' ' || line[i + 1] != '=') continue;
    s.position = i + 1;
    s.key.assign(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(i));
    s.head = s.key + " =";
    s.after.assign(line.begin() + static_cast<std::ptrdiff_t>(i) + 2, line.end());
    break;
  }
  return s;
}

void check_split(std::string_view line, const tool::formats::CountLine& parts, const ReferenceSplit& reference) {
  require(parts.position == reference.position, "the position of the first \" =\"");
  require(parts.key == reference.key && parts.head == reference.head && parts.after == reference.after,
          "key, head and after of the reference split");
  require(services::find_text(line, " =") == static_cast<int>(reference.position), "find_text finds the same place");
}

void check_log_shrink_reading(std::string_view line, const ReferenceSplit& reference) {
  auto position = static_cast<Number>(reference.position);
  Text key, head, after;
  require(!ending_code_of([&] { key = services::left_part(line, position - 1); }), "left_part for the key");
  require(key == reference.key, "left_part gives the key");
  require(!ending_code_of([&] { head = services::left_part(line, position + 1); }), "left_part for the head");
  require(head == reference.head, "left_part gives the head");
  std::optional<services::Code> code = ending_code_of([&] { after = services::tail_from(line, position + 2); });
  if (reference.position + 2 > 32767) {
    require(code == 6, "tail_from beyond 32767 ends the run with 6");
    return;
  }
  require(!code, "tail_from within 32767");
  require(after == reference.after, "tail_from gives after");
}

void check_rewrite(const ReferenceSplit& reference) {
  Number remaining = 0;
  if (auto code = ending_code_of([&] { remaining = services::store_number(services::parse_number(reference.after)); })) {
    require(*code == 6 || *code == 13, "reading a count ends the run only with 6 or 13");
    return;
  }
  Number less_one = 0;
  require(!ending_code_of([&] { less_one = services::store_number(static_cast<double>(remaining) - 1.0); }),
          "the count less one stores");
  Text count = services::trim_left(services::number_text(less_one));
  Text rewritten;
  std::optional<services::Code> code = ending_code_of([&] { rewritten = services::concat(reference.head, count); });
  if (reference.head.size() + count.size() > services::kMaxTextLength) {
    require(code == 5, "a rewritten line beyond the longest text ends the run with 5");
    return;
  }
  require(!code, "a rewritten line within the longest text");
  require(rewritten == reference.head + count, "the head, then the count");
  ReferenceSplit again = reference_split(rewritten);
  require(again.position == reference.position && again.key == reference.key, "a rewritten line splits as before");
  double back = 0;
  require(!ending_code_of([&] { back = services::parse_number(again.after); }), "a rewritten count reads back");
  require(std::fabs(back - less_one) <= 5.0000001e-7 * std::fabs(less_one), "within seven digits");
  if (less_one == std::trunc(less_one) && std::fabs(less_one) <= 9999999)
    require(back == less_one, "whole counts come back exactly");
}

void check_chain(const CountTableLines& table, const KeyLines& expected, std::string_view key) {
  auto found = expected.find(key);
  std::vector<CountTable::Line> none;
  require(table.with_key(key) == (found == expected.end() ? none : found->second),
          "the table lists exactly the count lines of a key, in order");
}

// The table gives the line back as it was added; with its count set, the
// line as a decision rewrites it; with the state before restored, as added.
void check_text(CountTable& table, CountTable::Line index, std::string_view line, const ReferenceSplit& reference) {
  CountTable::Entry added = table.last_added();
  Text text;
  table.text(added, text);
  require(text == line, "the table gives the line back byte for byte");
  CountTable::State before = table.state(added);
  Number count = static_cast<Number>(index % 3 == 0 ? 12345678.0 : -0.5 * index);
  table.set_count(added, count);
  table.text(added, text);
  require(text == reference.head + services::trim_left(services::number_text(count)), "a set count is written as its text");
  table.restore(added, before);
  table.text(added, text);
  require(text == line, "a restored line is the line added");
}

std::vector<std::string_view> lines_of(std::string_view file) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    std::size_t end = file.find('\0', start);
    if (end == std::string_view::npos) {
      lines.push_back(file.substr(start));
      return lines;
    }
    lines.push_back(file.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  CountTable table;
  KeyLines expected;
  std::vector<std::string_view> lines = lines_of(file);
  CountTable::Line count_lines = 0;
  for (std::string_view line : lines) {
    if (line.size() > services::kMaxTextLength) continue;  // no such line is ever read
    ReferenceSplit reference = reference_split(line);
    check_split(line, split_count_line(line), reference);
    if (reference.position == 0) continue;
    check_log_shrink_reading(line, reference);
    check_rewrite(reference);
    CountTable::Line index = table.add(line, reference.position, SIZE_MAX);
    require(index == count_lines, "lines are numbered in the order added");
    check_text(table, index, line, reference);
    expected[reference.key].push_back(count_lines);
    ++count_lines;
  }
  CountTableLines numbered(table);
  for (std::string_view line : lines) {
    ReferenceSplit reference = reference_split(line);
    check_chain(numbered, expected, reference.key);
    check_chain(numbered, expected, line);
    check_chain(numbered, expected, reference.key + " ");
  }
  return 0;
}
