// fuzz/line_reader_fuzz.cc: LineReader on any bytes, against a reader that
// takes one byte at a time by the reading rules.
//
// The input is the file. For the request sizes 1, 7, 512 and the default the
// reader must give exactly the reference lines, both when read_line is
// called until it reports the end and when every read_line is preceded by
// the at_end look-ahead (as the tool reads); the end stays once met. With a
// length limit taken from the input, the first line comes back whole when
// it is within the limit, else as a prefix of it longer than the limit by at
// most one request.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "services/line_reader.h"

namespace {

using fuzz::require;
using Lines = std::vector<std::string>;

constexpr char kCarriageReturn = '\x0D';
constexpr char kLineFeed = '\x0A';
constexpr char kZero = '\x00';
constexpr char kEndOfData = '\x1A';

// The reading rules, one byte at a time: the data ends at the first 1Ah;
// CR, with an optional LF after it, ends a line; a lone LF stays in the line
// and switches to after-line-feed, where a CR goes into the line (back to
// normal), further LFs stay, and a NUL is dropped (back to normal); NUL is
// dropped in the normal state; a last line without an end is a line.
Lines reference_lines(std::string_view file) {
  std::string_view data = file.substr(0, file.find(kEndOfData));
  Lines lines;
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::string line;
    bool after_line_feed = false;
    while (pos < data.size()) {
      char b = data[pos++];
      if (after_line_feed) {
        if (b == kLineFeed) {
          line += b;
          continue;
        }
        after_line_feed = false;
        if (b != kZero) line += b;
        continue;
      }
      if (b == kCarriageReturn) {
        if (pos < data.size() && data[pos] == kLineFeed) ++pos;
        break;
      }
      if (b == kZero) continue;
      if (b == kLineFeed) after_line_feed = true;
      line += b;
    }
    lines.push_back(line);
  }
  return lines;
}

Lines read_until_end(int fd, std::size_t request) {
  services::LineReader reader(fd, request);
  Lines lines;
  std::string line;
  while (reader.read_line(line)) lines.push_back(line);
  require(line.empty(), "read_line at the end leaves the line empty");
  require(reader.at_end(), "at_end after read_line reported the end");
  require(!reader.read_line(line), "the end stays");
  require(reader.error() == 0, "no read failure on a memory file");
  return lines;
}

Lines read_with_look_ahead(int fd, std::size_t request) {
  services::LineReader reader(fd, request);
  Lines lines;
  std::string line;
  while (!reader.at_end()) {
    require(reader.read_line(line), "a line follows when at_end is false");
    lines.push_back(line);
  }
  require(reader.at_end(), "at_end stays true");
  require(!reader.read_line(line), "no line after at_end was true");
  return lines;
}

void check_cut_first_line(int fd, std::size_t request, std::size_t max_length, const Lines& expected) {
  services::LineReader reader(fd, request);
  std::string line;
  bool got = reader.read_line(line, max_length);
  require(got == !expected.empty(), "a cut read finds the first line");
  if (!got) return;
  const std::string& whole = expected.front();
  if (whole.size() <= max_length) {
    require(line == whole, "a line within the limit comes back whole");
    return;
  }
  require(line.size() > max_length, "a line beyond the limit comes back longer than the limit");
  require(line.size() <= max_length + request, "a cut line is at most one request beyond the limit");
  require(std::string_view(whole).substr(0, line.size()) == line, "a cut line is a prefix of the line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  file.set(bytes);
  const Lines expected = reference_lines(bytes);
  const std::size_t requests[] = {1, 7, 512, services::LineReader::kRequestSize};
  for (std::size_t request : requests) {
    file.rewind();
    require(read_until_end(file.fd(), request) == expected, "read_line gives the reference lines");
    file.rewind();
    require(read_with_look_ahead(file.fd(), request) == expected, "at_end and read_line give the reference lines");
  }
  // A limit from the first byte: 0 to 255, so short lines are cut too.
  std::size_t max_length = size > 0 ? data[0] : 0;
  for (std::size_t request : requests) {
    file.rewind();
    check_cut_first_line(file.fd(), request, max_length, expected);
  }
  return 0;
}
