// fuzz/line_reader_fuzz.cc: the reading of text files on any bytes, against
// a reader that takes one byte at a time by the reading rules.
//
// The input is the file: its bytes as they are, or, when the first byte has
// its top bit set, runs of bytes written in three input bytes each (a byte
// and a count: 1 to 256, or with the top bit of the count's second byte set
// 1 to 32768), so that a short input makes lines around the longest text
// (32767 bytes) and runs across request and block boundaries; such a file
// is cut at 40000 bytes.
//
// LineReader, with the request sizes 1 (files of up to 512 bytes), 7 (up to
// 4096 bytes), 512 and the default, must give exactly the reference lines, both when read_line is
// called until it reports the end and when every read_line is preceded by
// the at_end look-ahead (as the tool reads); the end stays once met. With a
// length limit taken from the input, the first line comes back whole when
// it is within the limit, else as a prefix of it longer than the limit by at
// most one request.
//
// The file service (text_files) on the same bytes in a real file: the tool's
// loop of at_end and read_line gives the reference lines up to the first
// line longer than 32767 bytes, which ends the run with 14; after the last
// line at_end is true and a further read_line ends the run with 62.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "services/line_reader.h"
#include "services/text.h"
#include "services/text_files.h"

namespace {

using fuzz::ending_code_of;
using fuzz::require;
using Lines = std::vector<std::string>;

constexpr char kCarriageReturn = '\x0D';
constexpr char kLineFeed = '\x0A';
constexpr char kZero = '\x00';
constexpr char kEndOfData = '\x1A';

constexpr std::size_t kLongestExpanded = 40000;
// Files for which one read per byte or per seven bytes stays quick.
constexpr std::size_t kTinyFile = 512;
constexpr std::size_t kShortFile = 4096;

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

// The file an input stands for.
std::string file_of(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || (data[0] & 0x80) == 0) return std::string(reinterpret_cast<const char*>(data), size);
  std::string file;
  for (std::size_t at = 1; at + 3 <= size && file.size() < kLongestExpanded; at += 3) {
    std::size_t count = data[at + 1];
    if (data[at + 2] & 0x80) count |= std::size_t{data[at + 2] & 0x7Fu} << 8;
    file.append(std::min(count + 1, kLongestExpanded - file.size()), static_cast<char>(data[at]));
  }
  return file;
}

Lines read_until_end(int fd, std::size_t request) {
  services::LineReader reader(fd, request);
  Lines lines;
  std::string line;
  while (reader.read_line(line)) lines.push_back(line);
  require(line.empty(), "read_line at the end leaves the line empty");
  require(reader.at_end(), "at_end after read_line reported the end");
  require(!reader.read_line(line), "the end stays");
  require(!reader.error().failed(), "no read failure on a memory file");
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

// A real file for the file service, in a directory of its own that goes
// when the fuzzing run ends. The names are upper case, so that the service's
// upper-cased name reaches them directly.
class ScratchFile {
 public:
  ScratchFile() {
    const char* tmp = std::getenv("TMPDIR");
    dir_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/KRENVATO-FUZZ-" + std::to_string(::getpid());
    require(::mkdir(dir_.c_str(), 0700) == 0, "mkdir of the scratch directory");
    path_ = dir_ + "/LINES.TXT";
  }
  ~ScratchFile() {
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }

  void set(std::string_view bytes) {
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    require(fd >= 0, "open of the scratch file");
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      require(n > 0, "write of the scratch file");
      done += static_cast<std::size_t>(n);
    }
    require(::close(fd) == 0, "close of the scratch file");
  }

 private:
  std::string dir_;
  std::string path_;
};

// The tool's reading loop through the file service: lines while at_end is
// false, then one read_line too many.
void check_text_files(const ScratchFile& file, const Lines& expected) {
  constexpr int kNumber = 1;
  require(!ending_code_of([&] { services::open_input(kNumber, file.path()); }), "open_input of the file");
  std::size_t read = 0;
  for (;;) {
    int end = 0;
    require(!ending_code_of([&] { end = services::at_end(kNumber); }), "at_end does not end the run");
    require(end == (read == expected.size() ? services::kAtEnd : services::kNotAtEnd),
            "at_end is true exactly after the last line");
    if (end == services::kAtEnd) break;
    services::Text line;
    std::optional<services::Code> code = ending_code_of([&] { line = services::read_line(kNumber); });
    if (expected[read].size() > services::kMaxTextLength) {
      require(code == 14, "a line longer than the longest text ends the run with 14");
      return;  // the ending closed the file
    }
    require(!code, "a line within the longest text does not end the run");
    require(line == expected[read], "read_line gives the reference line");
    ++read;
  }
  require(ending_code_of([&] { (void)services::read_line(kNumber); }) == 62,
          "read_line after the last line ends the run with 62");
  require(!ending_code_of([&] { services::close_file(kNumber); }), "close_file after the ending does nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile memory;
  static ScratchFile scratch;
  const std::string bytes = file_of(data, size);
  memory.set(bytes);
  const Lines expected = reference_lines(bytes);
  std::vector<std::size_t> requests = {512, services::LineReader::kRequestSize};
  if (bytes.size() <= kShortFile) requests.insert(requests.begin(), 7);
  if (bytes.size() <= kTinyFile) requests.insert(requests.begin(), 1);
  for (std::size_t request : requests) {
    memory.rewind();
    require(read_until_end(memory.fd(), request) == expected, "read_line gives the reference lines");
    memory.rewind();
    require(read_with_look_ahead(memory.fd(), request) == expected, "at_end and read_line give the reference lines");
  }
  // A limit from the second byte: 0 to 255, so short lines are cut too.
  std::size_t max_length = size > 1 ? data[1] : 0;
  for (std::size_t request : requests) {
    memory.rewind();
    check_cut_first_line(memory.fd(), request, max_length, expected);
  }
  scratch.set(bytes);
  check_text_files(scratch, expected);
  return 0;
}
