// services/text_files.h: sequential text files addressed by a file number.
//
// The tool reads and writes every file through these operations. A number
// from 1 to 255 names at most one open file, for input or for output; it is
// opened, used with the operations of its mode, closed, and may then be
// opened again for either mode under any name.
//
// Reading follows the line rules of services/line_reader.h (CR with an
// optional LF ends a line, a lone LF stays inside it, NUL is dropped, 1Ah
// ends the data). Writing puts the bytes unchanged into a 512-byte block
// that reaches the file when it overflows and at close, and nothing else
// ever writes it; a line end is CR LF. A file opened for output keeps its
// old contents until its first block is written or it is closed: then it is
// cut to length zero first, so a file opened and closed unwritten is empty.
// (A pipe or a device, which cannot be cut, is simply written.)
//
// Names are resolved by services/names.h: upper-cased, the current directory
// in front, an existing spelling that differs only in ASCII case reached, a
// new file spelled in upper case and created with mode 0666 less the umask.
//
// No operation returns a failure: each ends the run through fatal_error
// with the tool's numbered code and the address of the caller's call:
//   52 a number outside 1..255 opened, or a number not open used;
//   53 open_input: no such file (or a refusal named by no other code),
//      open_output: the file vanished between its creation and the opening;
//   54 at_end on an output number, write_text / write_line on an input one;
//   55 opening a number that is open, or open_output of a file that is open
//      under another number: the same full name, or the same file reached
//      by another name (a link), so the input log is never cut;
//   61 a block the medium did not take whole: that file is closed and dropped
//      first, the bytes written before stay;
//   62 read_line with no byte left, or on an output number;
//   67 open_output: the directory takes no further entry, no descriptor is
//      left, or a refusal named by no other code;
//   70 another process holds the file, a write to a read-only file system,
//      or a guarded work file that is a link of another owner;
//   75 access refused otherwise (permissions, a read-only file, a directory
//      in the file's place);
//   76 a directory on the path does not exist;
//   71 72 25 68 57 failures of the device (not ready, unknown medium, write
//      fault, no such device, any other device failure);
//   7  no memory for the open file;
//   14 read_line of a line longer than 32767 bytes (the longest text): the
//      run ends before any byte of that line is handed out.
// A failed open leaves the number closed (a file open_output created stays,
// empty). A file whose block could not be written, or whose close failed,
// is dropped from the table before the report, so the close at the end of
// the run does not meet it again.
//
// The ending closes every file still open with close_all, so however the
// run ends, its waiting bytes are written.
// One thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "services/call_site.h"
#include "services/first_bytes.h"
#include "services/text.h"

namespace services {

class LineReader;

// at_end's answers, the tool's truth values: true is -1, false is 0.
inline constexpr int kAtEnd = -1;
inline constexpr int kNotAtEnd = 0;

// How far an input is read ahead: the log, read through while the phases
// work, far; every other input the usual way (services/line_reader.h).
enum class ReadAhead { usual, far };
void open_input(int number, const Text& name, ReadAhead ahead = ReadAhead::usual, CallSite site = CallSite::current());
void open_output(int number, const Text& name, CallSite site = CallSite::current());

// The next line of an input number, without its line end.
Text read_line(int number, CallSite site = CallSite::current());
// The same into an existing text, reusing its storage.
void read_line_into(int number, Text& line, CallSite site = CallSite::current());
// The same line as a view, valid until the next read or close of that number
// (no copy where the line lies whole in the read buffer).
std::string_view read_line_view(int number, CallSite site = CallSite::current());
// kAtEnd when no byte is left (the physical end, or a 1Ah next), else
// kNotAtEnd; looks one byte ahead.
int at_end(int number, CallSite site = CallSite::current());
// The bytes an input number's reader holds and has not handed out yet, and
// the offset in the file's data of the first of them (the bytes taken so
// far), valid until the next read or close of that number: a look at what
// the next lines are made of, by the reading rules applied by the caller.
// Reads nothing, checks nothing and changes nothing; nothing for a number
// not open for input.
struct BufferedBytes {
  std::string_view bytes;
  std::uint64_t offset = 0;
};
BufferedBytes buffered_bytes(int number);

void write_text(int number, std::string_view text, CallSite site = CallSite::current());
// The text, then CR LF.
void write_line(int number, std::string_view text, CallSite site = CallSite::current());

// Reads on through the lines of an input number to the next one that
// wanted(line, context) accepts, into `line` (a view, as read_line_view
// gives it); false, with no line, at the end of the data. The lines passed
// over go to output number copy_to as write_line writes them (0: nowhere).
// Each line is what at_end, read_line_view and, for a line copied,
// write_line make of it one after the other: the statement check before
// it, the same reports at the same line, the same bytes in the same blocks.
// Lines that lie whole in the read buffer, ended by CR LF, are passed over
// and copied a buffer at a time while no check is due. A wanted line that
// dropped(line, context) accepts as well is read and dropped: neither
// handed out nor copied, and the reading goes on (nullptr: none). wanted
// may run on the read-ahead's threads, so it must look at nothing but the
// line and the context, and it goes on testing the lines read ahead after
// the call: a caller whose context ends before the file is closed (a local
// that a break unwinds) holds a WantedLinesScope for as long as it lives.
// Given first, a set of bytes, wanted must refuse every line of at least
// one byte that begins with none of them: the read-ahead then does not ask
// it about such lines.
using LineWanted = bool (*)(std::string_view line, const void* context);
bool read_to_wanted_line(int number, LineWanted wanted, const void* context, int copy_to, std::string_view& line,
                         LineWanted dropped = nullptr, const FirstBytes* first = nullptr,
                         CallSite site = CallSite::current());

// When it goes, by any way out of its scope, the read-ahead of an input
// number stops testing lines for read_to_wanted_line, and no thread uses
// the test's context any more. Nothing happens for a number that is no
// longer open.
class WantedLinesScope {
 public:
  explicit WantedLinesScope(int number) : number_(number) {}
  ~WantedLinesScope();
  WantedLinesScope(const WantedLinesScope&) = delete;
  WantedLinesScope& operator=(const WantedLinesScope&) = delete;

 private:
  int number_;
};

// Writes an output number's waiting bytes (and a pending cut), closes it;
// nothing happens for a number that is not open.
void close_file(int number, CallSite site = CallSite::current());
// close_file for every open number, in ascending order.
void close_all(CallSite site = CallSite::current());

// From now on read_to is told how much of the input number has been read
// (LineReader::observe_reads), once size has been told its length now (0
// when it is not a regular file); nothing happens for a number that is not
// open for input. For the progress line (services/console/progress.h).
void observe_reads_of(int number, void (*size)(std::uint64_t bytes), void (*read_to)(std::uint64_t bytes_read));

// From now on every open of the file `name` (resolved as for opening) by
// these services follows a symbolic link in its place only when the link
// belongs to the user running the tool; a link of another owner is refused
// with 70, before anything is opened (platform/files.h, Links). For the
// tool's own work files, which a link planted in a directory that others
// may write must not send elsewhere. Refuses such a link there now as
// refuse_foreign_link does.
void guard_work_file(const Text& name, CallSite site = CallSite::current());
// 70 when the name, resolved as for opening, is a symbolic link of another
// owner than the running user.
void refuse_foreign_link(const Text& name, CallSite site = CallSite::current());

// 55 when `name`, resolved as for opening, reaches a file that is open
// under any number: the same full name, or the same file by another name
// (a link). For a file that a command is about to write, which the table
// does not see; nothing happens for a file that does not exist.
void refuse_if_open(const Text& name, CallSite site = CallSite::current());

// ---- One run per file, one reading of it ----

// Locks the file open under an input number for the rest of the process,
// whatever is closed meanwhile; the system drops the lock when the process
// ends, however it ends. 70 when another process (or another open of the
// same file, under any name) holds it. On a file system without such locks
// nothing is held and nothing is reported.
void lock_for_run(int number, CallSite site = CallSite::current());

// Which file an input number reads and how many of its bytes have been
// taken so far: after its end, the extent of the data a reading saw; with
// it the file's length and the time of its last change at that moment.
struct InputExtent {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t bytes = 0;
  std::uint64_t length = 0;
  std::int64_t modified = 0;
  bool regular = false;
};
InputExtent input_extent(int number, CallSite site = CallSite::current());

// Holds a fresh reading of an input number to what an earlier reading saw:
// its data ends after extent.bytes, so bytes appended since stay unread.
// 70 when the number reads another file than the earlier one (the name was
// given to a new file), a regular file now shorter than that, or one that
// was changed since at the same length (rewritten in place: its bytes are
// no longer the ones read). A file that grew was appended to, which the
// earlier extent leaves out.
void read_within(int number, const InputExtent& extent, CallSite site = CallSite::current());

// How many lines the file holds by the reading rules, read through once
// on a descriptor of its own; opening fails as open_input does, a failed
// read as read_line does.
std::uint64_t count_lines(const Text& name, CallSite site = CallSite::current());

// What was written to a file with write_line: the lines, their bytes with
// the line ends, and whether each line reads back as one line of the same
// bytes, which is so unless it holds a CR, an LF, a 00h or a 1Ah or is
// longer than the longest text.
struct WrittenLines {
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;
  bool plain = true;

  void add(std::string_view line) {
    ++lines;
    bytes += line.size() + 2;
    if (holds_byte_below_1b(line)) plain = plain && !holds_line_break_byte(line);
    if (line.size() > kMaxTextLength) plain = false;
  }
  static bool holds_line_break_byte(std::string_view line) {
    for (char c : line)
      if (c == '\r' || c == '\n' || c == '\0' || c == '\x1A') return true;
    return false;
  }
  // All four bytes lie below 1Bh, which a look at eight bytes at a time
  // rules out for almost every line: a byte below n sets the top bit of
  // its place in (x - n per byte) & ~x, and only such a byte can.
  static bool holds_byte_below_1b(std::string_view line) {
    constexpr std::uint64_t kEach = 0x0101010101010101u;
    constexpr std::uint64_t kTops = 0x8080808080808080u;
    const char* p = line.data();
    const std::size_t n = line.size();
    if (n < 8) {
      for (char c : line)
        if (static_cast<unsigned char>(c) < 0x1B) return true;
      return false;
    }
    auto below = [](const char* at) {
      std::uint64_t x;
      std::memcpy(&x, at, 8);
      return (x - kEach * 0x1B) & ~x & kTops;
    };
    std::uint64_t found = below(p + n - 8);  // the last eight, overlapping
    for (std::size_t i = 0; i + 8 <= n; i += 8) found |= below(p + i);
    return found != 0;
  }
};

// count_lines of a file that was written as `written` tells: when every
// line was plain and the file is a regular file of exactly written.bytes
// bytes, its lines are the lines written and it is not read; otherwise it is
// counted. Opening fails as for count_lines, either way.
std::uint64_t count_lines(const Text& name, const WrittenLines& written, CallSite site = CallSite::current());

// A byte copy of the file `from` over the file `to` (created if missing,
// cut to length zero first), both names resolved as for opening. Opening
// fails as open_input and open_output do, a target that is open in the tool
// under any name is 55, a short write 61. Copying a file onto itself
// changes nothing.
void copy_file(const Text& from, const Text& to, CallSite site = CallSite::current());

// ---- Scratch files ----
// The tool's own nameless scratch files in TMPDIR (platform/temp_files.h)
// are no numbered files, but their failures are reported by the same codes:
// creating one as open_output (a TMPDIR that does not exist 76, one that
// refuses 75 or 70, a full medium 61, no descriptor 67), writing one as a
// block (61 for a full medium), reading one as a read; 7 when there is no
// memory for the sort.
enum class ScratchStep { create, write, read, memory };
[[noreturn]] void scratch_failure(ScratchStep step, const platform::Error& error,
                                  CallSite site = CallSite::current());
// Where the scratch files go: $TMPDIR, or /tmp.
std::string scratch_directory();

// The lines of a file, by the reading rules above, for a look ahead at a
// file that is also read as a numbered file: nothing is ever reported. A
// file that cannot be opened has no lines; the lines end at the end of the
// data, before a line longer than the longest text, and where a read fails,
// which the numbered read then reports when it gets there.
class LineScan {
 public:
  // The lines of at most the first most_bytes bytes, as the file's numbered
  // read is held to them (read_within).
  // A line that goes on through request after request makes the
  // statement check of the call at `site` at each further request.
  explicit LineScan(const Text& name, std::uint64_t most_bytes = static_cast<std::uint64_t>(-1),
                    CallSite site = CallSite::current());
  ~LineScan();
  LineScan(const LineScan&) = delete;
  LineScan& operator=(const LineScan&) = delete;
  // The next line, valid until the next call; false when the lines end.
  bool next(std::string_view& line);

 private:
  CallSite site_;
  int fd_ = -1;
  std::unique_ptr<LineReader> reader_;  // none once the lines have ended
};

}  // namespace services
