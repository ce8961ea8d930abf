// fuzz/count_line_fuzz.cc: count lines as the formats split them and as the
// log shrink reads, rewrites and indexes them.
//
// The input is a count file: its lines are separated by NUL bytes, which a
// line read from a file never holds, so every other byte can stand in one.
// For each line:
// - split_count_line puts the position at find_text(line, " ="), and key,
//   " =" and after rebuild the line; the key holds no " ="; a line without
//   one gives position 0 and empty parts;
// - the log shrink's reading with left_part and tail_from gives the same
//   key, head and after;
// - the count read from after (parse_number, stored), if the reading does
//   not end the run (only 6 or 13 may), is rewritten as head and the count
//   less one; that line splits at the same place with the same key, and its
//   count reads back as the count less one within seven digits, exactly for
//   whole counts up to 9999999.
// Then every count line goes into a CountIndex under its key, and for every
// key (and some keys that are not there) the index's chain must list
// exactly the count lines with that key, in file order.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "services/conversions.h"
#include "tool/count_index.h"
#include "tool/formats.h"

namespace {

using fuzz::ending_code_of;
using fuzz::require;
using services::Number;
using services::Text;
using tool::CountIndex;
using tool::formats::split_count_line;

using KeyLines = std::map<std::string, std::vector<CountIndex::Line>, std::less<>>;

void check_split(std::string_view line, const tool::formats::CountLine& parts) {
  int position = services::find_text(line, " =");
  require(position >= 0 && parts.position == static_cast<std::size_t>(position), "position is find_text of \" =\"");
  if (position == 0) {
    require(line.find(" =") == std::string_view::npos, "position 0 only without \" =\"");
    require(parts.key.empty() && parts.head.empty() && parts.after.empty(), "no parts without \" =\"");
    return;
  }
  require(parts.key + " =" + parts.after == line, "key, \" =\" and after rebuild the line");
  require(parts.head == parts.key + " =", "head is the key and \" =\"");
  require(parts.key.find(" =") == Text::npos, "the key holds no \" =\"");
}

void check_log_shrink_reading(std::string_view line, const tool::formats::CountLine& parts) {
  auto position = static_cast<Number>(parts.position);
  require(services::left_part(line, position - 1) == parts.key, "left_part gives the key");
  require(services::left_part(line, position + 1) == parts.head, "left_part gives the head");
  require(services::tail_from(line, position + 2) == parts.after, "tail_from gives after");
}

void check_rewrite(const tool::formats::CountLine& parts) {
  Number remaining = 0;
  if (auto code = ending_code_of([&] { remaining = services::store_number(services::parse_number(parts.after)); })) {
    require(*code == 6 || *code == 13, "reading a count ends the run only with 6 or 13");
    return;
  }
  Number less_one = 0;
  require(!ending_code_of([&] { less_one = services::store_number(static_cast<double>(remaining) - 1.0); }),
          "the count less one stores");
  Text rewritten = services::concat(parts.head, services::trim_left(services::number_text(less_one)));
  tool::formats::CountLine again = split_count_line(rewritten);
  require(again.position == parts.position && again.key == parts.key, "a rewritten line splits as before");
  double back = 0;
  require(!ending_code_of([&] { back = services::parse_number(again.after); }), "a rewritten count reads back");
  require(std::fabs(back - less_one) <= 5.0000001e-7 * std::fabs(less_one), "within seven digits");
  if (less_one == std::trunc(less_one) && std::fabs(less_one) <= 9999999)
    require(back == less_one, "whole counts come back exactly");
}

std::vector<CountIndex::Line> chain_of(const CountIndex& index, std::string_view key) {
  std::vector<CountIndex::Line> chain;
  for (CountIndex::Line line = index.first(key); line != CountIndex::kNone; line = index.next(line)) {
    require(chain.size() < 1000000, "the chain ends");
    chain.push_back(line);
  }
  return chain;
}

void check_chain(const CountIndex& index, const KeyLines& expected, std::string_view key) {
  auto found = expected.find(key);
  std::vector<CountIndex::Line> none;
  require(chain_of(index, key) == (found == expected.end() ? none : found->second),
          "the index lists exactly the count lines of a key, in order");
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
  CountIndex index;
  KeyLines expected;
  std::vector<std::string_view> lines = lines_of(file);
  CountIndex::Line count_lines = 0;
  for (std::string_view line : lines) {
    if (line.size() > 32000) continue;  // the positions of the text operations stay below 32767
    tool::formats::CountLine parts = split_count_line(line);
    check_split(line, parts);
    if (parts.position == 0) continue;
    check_log_shrink_reading(line, parts);
    check_rewrite(parts);
    index.add(count_lines, parts.key);
    expected[parts.key].push_back(count_lines);
    ++count_lines;
  }
  for (std::string_view line : lines) {
    tool::formats::CountLine parts = split_count_line(line);
    check_chain(index, expected, parts.key);
    check_chain(index, expected, line);
    check_chain(index, expected, std::string(parts.key) + " ");
  }
  return 0;
}
