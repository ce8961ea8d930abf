// services/text_files.cc: the open-file table, the 512-byte output blocks
// with their pending cut, and the codes of every failure.
//
// Output goes to a file in blocks of 512 bytes, each written when it is
// full. While a regular file is far from every limit the system tells of
// (the free space of its file system, the file-size limit), the waiting
// bytes of 512 such blocks go in one write instead: no write can then fall
// short, so the bytes on disk and the place where a full medium is reported
// are the same as block by block, which is how the file is written again
// as soon as it comes near a limit. Every write starts at a multiple of 512.
//
// Cutting a file's old contents of many megabytes keeps the system busy
// for milliseconds per ten megabytes (it frees every page, and waits for
// those still being written out, as after the previous run). Where that cut
// falls far from every limit, a thread of its own makes it while the writer
// goes on: the blocks that come meanwhile are held in memory (at most
// kHeldMost bytes, which the file has room for many times over) and written
// in one write once the cut has ended. The file is cut at the same moment,
// its bytes are the same, and a cut that fails is reported by the first
// write after it, as a failing block is.
//
// The large blocks of a file far from its limits go to a thread of their
// own (a BlockWriter), which writes one while the next one fills: such a
// write cannot fall short either, so the bytes on disk are the same. One
// that fails all the same (an I/O error, or another writer took the room)
// is reported by the next block handed over, by the close, or as soon as
// the file is seen near a limit, as a failed cut is, and nothing is written
// behind it. Every other write of the file waits for the writer first.

#include "services/text_files.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "messages/codes.h"
#include "platform/file_condition.h"
#include "platform/files.h"
#include "platform/temp_files.h"
#include "platform/threads.h"
#include "services/block_writer.h"
#include "services/ending.h"
#include "services/line_reader.h"
#include "services/names.h"
#include "services/statement_check.h"

namespace services {
namespace {

using platform::FileCondition;

constexpr int kLastNumber = 255;
constexpr std::size_t kBlockSize = 512;
constexpr std::size_t kLargeBlock = 512 * kBlockSize;
// A file at least this far from its limits is written in large blocks.
constexpr std::uint64_t kFarFromLimits = 4 * kLargeBlock;
// Old contents at least this long are cut beside the writer, whose blocks
// meanwhile wait in at most kHeldMost bytes: few, as they come on top of
// whatever the caller holds (the log shrink's counts fill their budget
// while it writes).
constexpr std::uint64_t kCutBesideFrom = 4 * kLargeBlock;
constexpr std::size_t kHeldMost = 16 * kLargeBlock;

// The codes this service ends the run with.
using messages::code::kOutOfMemory;
using messages::code::kOutOfStringSpace;
using messages::code::kDeviceFault;
using messages::code::kBadFileNumber;
using messages::code::kFileNotFound;
using messages::code::kBadFileMode;
using messages::code::kAlreadyOpen;
using messages::code::kDeviceIoError;
using messages::code::kDiskFull;
using messages::code::kInputPastEnd;
using messages::code::kTooManyFiles;
using messages::code::kDeviceUnavailable;
using messages::code::kAccessDenied;
using messages::code::kDiskNotReady;
using messages::code::kMediumError;
using messages::code::kPathFileAccess;
using messages::code::kPathNotFound;

enum class Mode { input, output };

// The cut of an output file's old contents, made by a thread of its own.
class CutBeside {
 public:
  explicit CutBeside(int fd)
      : thread_([this, fd] {
          error_ = platform::truncate_empty(fd);  // read only after the join
          done_.store(true, std::memory_order_release);
        }, [] {}) {}
  bool started() const { return thread_.started(); }
  bool done() const { return done_.load(std::memory_order_acquire); }
  // Waits for the cut; its outcome.
  platform::Error finish() {
    thread_.stop();
    return error_;
  }

 private:
  std::atomic<bool> done_{false};
  platform::Error error_;
  platform::OwnedThread thread_;
};

struct OpenFile {
  Mode mode = Mode::input;
  int fd = -1;
  std::unique_ptr<LineReader> reader;  // input only; next to mode, which every line checks too
  std::string full_name;
  std::optional<platform::FileIdentity> identity;
  std::array<char, kBlockSize> block;  // output only
  std::unique_ptr<char[]> large;       // output to a regular file far from its limits
  std::unique_ptr<char[]> spare;       // output: the large block the writer may be writing
  std::size_t in_flight = 0;           // output: bytes given to the writer, maybe not written yet
  bool no_writer = false;              // output: no writer could be had
  std::size_t block_size = kBlockSize; // output: the waiting bytes are written at this many
  std::size_t waiting = 0;             // output: bytes in block, or in large
  std::uint64_t written = 0;           // output: bytes written to the file
  bool regular = false;                // output: a regular file (not a pipe or a device)
  bool pending_truncation = false;     // output: old contents not cut yet
  std::unique_ptr<CutBeside> cut;      // output: old contents being cut beside the writer
  std::unique_ptr<char[]> held;        // output: the blocks that wait for that cut
  std::size_t held_bytes = 0;
  std::unique_ptr<char[]> given_held;  // output: the held blocks the writer may be writing
  std::unique_ptr<BlockWriter> writer; // output: last, so that it ends before the buffers it writes go
};

struct Table {
  std::array<std::unique_ptr<OpenFile>, kLastNumber + 1> files;
};

// Constant-initialized, so the per-line lookups need no guard.
constinit Table the_table;

Table& table() { return the_table; }

// ---- Codes by condition and operation ----

// A failure of the device below the file system, the same in every
// operation that reaches the medium; 0 for any other condition.
Code device_code(FileCondition c, bool writing) {
  switch (c) {
    case FileCondition::device_not_ready: return kDiskNotReady;
    case FileCondition::unknown_medium: return kMediumError;
    case FileCondition::no_device: return kDeviceUnavailable;
    case FileCondition::io_error:
    case FileCondition::pipe_closed: return writing ? kDeviceFault : kDeviceIoError;
    default: return 0;
  }
}

Code open_input_code(FileCondition c) {
  if (Code d = device_code(c, false)) return d;
  switch (c) {
    case FileCondition::path_not_found: return kPathNotFound;
    case FileCondition::sharing_conflict:
    case FileCondition::foreign_link: return kAccessDenied;
    case FileCondition::access_refused: return kPathFileAccess;
    default: return kFileNotFound;
  }
}

Code open_output_code(FileCondition c) {
  if (Code d = device_code(c, true)) return d;
  switch (c) {
    case FileCondition::path_not_found: return kPathNotFound;
    case FileCondition::sharing_conflict:
    case FileCondition::write_protected:
    case FileCondition::foreign_link: return kAccessDenied;
    case FileCondition::access_refused: return kPathFileAccess;
    default: return kTooManyFiles;  // a full directory, no descriptor, anything else
  }
}

// Reading, writing, cutting and closing an open file.
Code transfer_code(FileCondition c, bool writing) {
  if (Code d = device_code(c, writing)) return d;
  switch (c) {
    case FileCondition::sharing_conflict:
    case FileCondition::write_protected: return kAccessDenied;
    case FileCondition::access_refused: return kPathFileAccess;
    case FileCondition::no_space: return writing ? kDiskFull : kDeviceIoError;
    default: return kDeviceIoError;
  }
}

// ---- The output blocks ----

char* waiting_bytes(OpenFile& f) { return f.block_size == kLargeBlock ? f.large.get() : f.block.data(); }

// The size of the next block: large while the file is far from its limits,
// counting the writer's block as taken. Chosen only while no byte waits.
void choose_block_size(OpenFile& f) {
  f.block_size = kBlockSize;
  if (!f.regular || platform::room_to_grow(f.fd, f.written) < kFarFromLimits + f.in_flight) return;
  if (!f.large) f.large.reset(new (std::nothrow) char[kLargeBlock]);
  if (f.large) f.block_size = kLargeBlock;
}

// ---- Files opened through their owner's links only ----

// The full names of the files whose symbolic links are followed only when
// they belong to the running user (guard_work_file).
std::vector<std::string>& guarded_names() {
  static std::vector<std::string>* names = new std::vector<std::string>;
  return *names;
}

platform::Links links_for(const names::Resolved& r) {
  for (const std::string& n : guarded_names())
    if (n == r.full_name) return platform::Links::own_only;
  return platform::Links::any;
}

// ---- The table ----

bool valid_number(int number) { return number >= 1 && number <= kLastNumber; }

OpenFile* find(int number) {
  return valid_number(number) ? table().files[static_cast<std::size_t>(number)].get() : nullptr;
}

// The record leaves the table; its reader and its writer go at once, before
// the caller closes the descriptor, so no thread is reading or writing it
// then.
std::unique_ptr<OpenFile> take_out(int number) {
  std::unique_ptr<OpenFile> gone = std::move(table().files[static_cast<std::size_t>(number)]);
  if (gone) {
    gone->reader.reset();
    gone->writer.reset();
  }
  return gone;
}

// A line that goes on through request after request (zero bytes, which are
// dropped, from a device or a sparse file, or a line that never ends) makes
// the statement check of the service call that reads it at each further
// request, so that a break ends that call too. The site is the read's
// caller, set on entry to every read.
CallSite reading_site;

void check_within_line(const void* site) { service_check(*static_cast<const CallSite*>(site)); }

// 52 for a number outside 1..255, 55 for an open one.
void require_closed_number(int number, CallSite site) {
  if (!valid_number(number)) fatal_error(kBadFileNumber, site);
  if (find(number) != nullptr) fatal_error(kAlreadyOpen, site);
}

bool open_under_any_number(const std::string& full_name, const std::optional<platform::FileIdentity>& identity) {
  for (const auto& f : table().files) {
    if (!f) continue;
    if (f->full_name == full_name) return true;
    if (identity && f->identity && *f->identity == *identity) return true;
  }
  return false;
}

std::optional<platform::FileIdentity> identity_of(platform::Result<platform::FileIdentity> id) {
  if (!id.ok()) return std::nullopt;
  return id.value;
}

// Enters the record of a just opened descriptor; 7 when there is no memory
// for it.
void add_record(int number, Mode mode, int fd, const std::string& full_name, CallSite site) {
  Table& t = table();
  std::unique_ptr<OpenFile> f;
  try {
    f = std::make_unique<OpenFile>();
    f->full_name = full_name;
    if (mode == Mode::input) {
      f->reader = std::make_unique<LineReader>(fd);
      f->reader->position_is_private();  // opened here, close-on-exec
      f->reader->on_long_line(check_within_line, &reading_site);
    }
  } catch (const std::bad_alloc&) {
    platform::close_fd(fd);
    fatal_error(kOutOfMemory, site);
  }
  f->mode = mode;
  f->fd = fd;
  f->identity = identity_of(platform::identify(fd));
  f->pending_truncation = mode == Mode::output;
  if (mode == Mode::output) {
    platform::Result<platform::FileLength> length = platform::length_of(fd);
    f->regular = length.ok() && length.value.regular;
    choose_block_size(*f);
  }
  t.files[static_cast<std::size_t>(number)] = std::move(f);
}

// ---- Opening for output ----

// Steps of the open: the existing file in place, else a new empty one,
// then opened for writing like an existing one.
int open_for_writing(const std::string& path, platform::Links links, CallSite site) {
  platform::Result<int> fd = platform::open_write(path, links);
  if (fd.ok()) return fd.value;
  FileCondition c = fd.error.condition;
  if (c != FileCondition::not_found) fatal_error(open_output_code(c), site);

  platform::Result<int> created = platform::create_exclusive(path);
  if (created.ok()) {
    platform::close_fd(created.value);
  } else {
    // Someone else creating it first is as good as creating it.
    FileCondition cc = created.error.condition;
    if (cc != FileCondition::already_exists) fatal_error(open_output_code(cc), site);
  }

  fd = platform::open_write(path, links);
  if (fd.ok()) return fd.value;
  c = fd.error.condition;
  fatal_error(c == FileCondition::not_found ? kFileNotFound : open_output_code(c), site);
}

// ---- Progress ----

}  // namespace

void observe_reads_of(int number, void (*size)(std::uint64_t bytes), void (*read_to)(std::uint64_t bytes_read)) {
  OpenFile* f = find(number);
  if (f == nullptr || f->mode != Mode::input) return;
  platform::Result<platform::FileLength> length = platform::length_of(f->fd);
  size(length.ok() && length.value.regular ? length.value.bytes : 0);
  f->reader->observe_reads(read_to);
}

namespace {

// ---- Reading ----

OpenFile& file_to_read(int number, Code wrong_mode, CallSite site) {
  OpenFile* f = find(number);
  if (f == nullptr) fatal_error(kBadFileNumber, site);
  if (f->mode != Mode::input) fatal_error(wrong_mode, site);
  return *f;
}

// A read or write that a break signal ended is the break itself: the
// signal asked for the run to end, and the data might never have come.
void take_break_if_interrupted(FileCondition c, CallSite site) {
  if (c == FileCondition::interrupted) report_break(site);
}

void report_read_failure(const OpenFile& f, CallSite site) {
  platform::Error e = f.reader->error();
  if (!e.failed()) return;
  take_break_if_interrupted(e.condition, site);
  fatal_error(transfer_code(e.condition, false), site);
}

// ---- Writing ----

OpenFile& file_to_write(int number, CallSite site) {
  OpenFile* f = find(number);
  if (f == nullptr) fatal_error(kBadFileNumber, site);
  if (f->mode != Mode::output) fatal_error(kBadFileMode, site);
  return *f;
}

// A file whose block failed leaves the table before the report, so the
// close at the end of the run does not try it again.
[[noreturn]] void drop_and_fail(int number, Code code, CallSite site) {
  std::unique_ptr<OpenFile> gone = take_out(number);
  if (gone->cut) gone->cut->finish();
  platform::close_fd(gone->fd);
  fatal_error(code, site);
}

[[noreturn]] void fail_write(int number, const platform::Error& e, CallSite site) {
  take_break_if_interrupted(e.condition, site);
  drop_and_fail(number, transfer_code(e.condition, true), site);
}

// Waits for the block the writer writes, and reports its failure.
void settle(int number, OpenFile& f, CallSite site) {
  if (!f.writer) return;
  platform::Error e = f.writer->wait();
  f.in_flight = 0;
  f.given_held.reset();
  if (e.failed()) fail_write(number, e, site);
}

void write_or_fail(int number, OpenFile& f, const char* bytes, std::size_t size, CallSite site) {
  settle(number, f, site);
  platform::Result<std::size_t> w = platform::write_all(f.fd, bytes, size);
  if (!w.ok()) fail_write(number, w.error, site);
  f.written += size;
}

// The file's writer, started when it is first wanted; false where none can
// be had (no memory, no thread), and the caller writes the bytes itself. On
// fewer than three processors the writer would only take turns with the
// caller and the read-ahead (the quarter log's run took 1.07 times as long
// on two), so there the caller writes.
bool have_writer(OpenFile& f) {
  if (!f.writer && !f.no_writer && platform::available_processors() < 3) f.no_writer = true;
  if (!f.writer && !f.no_writer) {
    f.spare.reset(new (std::nothrow) char[kLargeBlock]);
    try {
      if (f.spare) f.writer = std::make_unique<BlockWriter>(f.fd);
      if (f.writer && !f.writer->started()) f.writer.reset();
    } catch (const std::exception&) {
    }
    f.no_writer = !f.writer;
  }
  return f.writer != nullptr;
}

// Gives bytes to the writer once the ones before are written.
void give_to_writer(int number, OpenFile& f, const char* bytes, std::size_t size, CallSite site) {
  settle(number, f, site);
  f.writer->give(bytes, size);
  f.in_flight = size;
  f.written += size;
}

// The size of the next block, as choose_block_size; a file that comes near
// a limit waits for its writer at once, so that the outcome of every block
// before is known before the 512-byte blocks begin.
void choose_next_block(int number, OpenFile& f, CallSite site) {
  choose_block_size(f);
  if (f.block_size != kLargeBlock) settle(number, f, site);
}

// Hands the waiting large block to the writer and fills the other buffer
// next; false where there is no writer.
bool hand_to_writer(int number, OpenFile& f, std::size_t size, CallSite site) {
  if (!have_writer(f)) return false;
  give_to_writer(number, f, f.large.get(), size, site);
  std::swap(f.large, f.spare);
  return true;
}

void fail_cut(int number, FileCondition c, CallSite site) {
  // A pipe or a device has no old contents to cut.
  if (c != FileCondition::none && c != FileCondition::invalid) drop_and_fail(number, transfer_code(c, true), site);
}

// Whether the old contents are worth a thread of their own: many megabytes
// of them, and room for the held blocks far from every limit.
bool cut_beside_pays(const OpenFile& f) {
  if (f.block_size != kLargeBlock) return false;
  platform::Result<platform::FileLength> length = platform::length_of(f.fd);
  if (!length.ok() || !length.value.regular || length.value.bytes < kCutBesideFrom) return false;
  return platform::room_to_grow(f.fd, 0) >= kHeldMost + kFarFromLimits;
}

// Starts the cut beside the writer; false where it cannot be had (no
// memory for the held blocks, no thread).
bool start_cut_beside(OpenFile& f) {
  f.held.reset(new (std::nothrow) char[kHeldMost]);
  if (!f.held) return false;
  try {
    f.cut = std::make_unique<CutBeside>(f.fd);
  } catch (const std::exception&) {
  }
  if (f.cut && f.cut->started()) return true;
  f.cut.reset();
  f.held.reset();
  return false;
}

// The waiting bytes join the held ones. Once the cut has ended, or the held
// bytes are at their most, or the file is being closed, the cut's outcome
// is taken and the held bytes written in one write, by the writer unless
// the file is being closed.
void hold_block(int number, OpenFile& f, bool closing, CallSite site) {
  std::memcpy(f.held.get() + f.held_bytes, waiting_bytes(f), f.waiting);
  f.held_bytes += f.waiting;
  f.waiting = 0;
  if (!closing && !f.cut->done() && f.held_bytes + kLargeBlock <= kHeldMost) return;
  platform::Error cut = f.cut->finish();
  f.cut.reset();
  fail_cut(number, cut.condition, site);
  std::unique_ptr<char[]> held = std::move(f.held);
  std::size_t size = std::exchange(f.held_bytes, 0);
  if (size > 0 && !closing && have_writer(f)) {
    give_to_writer(number, f, held.get(), size, site);
    f.given_held = std::move(held);
  } else if (size > 0) {
    write_or_fail(number, f, held.get(), size, site);
  }
  choose_next_block(number, f, site);
}

// Cuts the old contents if that is still pending, then writes the waiting
// bytes with one system write. `closing` at the file's close.
void write_block(int number, OpenFile& f, CallSite site, bool closing = false) {
  if (f.pending_truncation) {
    f.pending_truncation = false;
    if (closing || !cut_beside_pays(f) || !start_cut_beside(f))
      fail_cut(number, platform::truncate_empty(f.fd).condition, site);
  }
  if (f.cut) return hold_block(number, f, closing, site);
  if (f.waiting == 0) return settle(number, f, site);
  std::size_t asked = f.waiting;
  f.waiting = 0;
  if (closing || f.block_size != kLargeBlock || !hand_to_writer(number, f, asked, site))
    write_or_fail(number, f, waiting_bytes(f), asked, site);
  choose_next_block(number, f, site);
}

void put_bytes(int number, OpenFile& f, const char* bytes, std::size_t size, CallSite site) {
  while (size > 0) {
    if (f.waiting == f.block_size) write_block(number, f, site);
    std::size_t n = std::min(size, f.block_size - f.waiting);
    std::memcpy(waiting_bytes(f) + f.waiting, bytes, n);
    f.waiting += n;
    bytes += n;
    size -= n;
  }
}

void put_line(int number, OpenFile& f, std::string_view text, CallSite site) {
  put_bytes(number, f, text.data(), text.size(), site);
  put_bytes(number, f, "\r\n", 2, site);
}

// The steps of at_end and read_line_view on an input file, shared with
// read_to_wanted_line.
bool at_end_of(OpenFile& f, CallSite site) {
  reading_site = site;
  bool end = f.reader->at_end();
  report_read_failure(f, site);
  return end;
}

std::string_view next_line_view(OpenFile& f, CallSite site) {
  std::string_view line;
  reading_site = site;
  bool got = f.reader->read_line_view(line, kMaxTextLength);
  report_read_failure(f, site);
  if (!got) fatal_error(kInputPastEnd, site);
  if (line.size() > kMaxTextLength) fatal_error(kOutOfStringSpace, site);
  return line;
}

}  // namespace

void open_input(int number, const Text& name, ReadAhead ahead, CallSite site) {
  service_check(site);
  require_closed_number(number, site);
  names::Resolved r = names::resolve(name);
  platform::Result<int> fd = platform::open_read(r.path, links_for(r));
  if (!fd.ok()) fatal_error(open_input_code(fd.error.condition), site);
  add_record(number, Mode::input, fd.value, r.full_name, site);
  if (ahead == ReadAhead::far) find(number)->reader->read_far_ahead();
}

void open_output(int number, const Text& name, CallSite site) {
  service_check(site);
  require_closed_number(number, site);
  names::Resolved r = names::resolve(name);
  // The same file under another name (a link) counts as the same file: it
  // is refused before anything could cut it.
  if (open_under_any_number(r.full_name, identity_of(platform::identify_path(r.path))))
    fatal_error(kAlreadyOpen, site);
  int fd = open_for_writing(r.path, links_for(r), site);
  // Checked again on what was opened, in case the name changed meanwhile.
  if (open_under_any_number(r.full_name, identity_of(platform::identify(fd)))) {
    platform::close_fd(fd);
    fatal_error(kAlreadyOpen, site);
  }
  add_record(number, Mode::output, fd, r.full_name, site);
}

void guard_work_file(const Text& name, CallSite site) {
  service_check(site);
  names::Resolved r = names::resolve(name);
  if (links_for(r) == platform::Links::any) guarded_names().push_back(r.full_name);
  refuse_foreign_link(name, site);
}

void refuse_foreign_link(const Text& name, CallSite site) {
  service_check(site);
  names::Resolved r = names::resolve(name);
  if (platform::is_foreign_link(r.path)) fatal_error(kAccessDenied, site);
}

void refuse_if_open(const Text& name, CallSite site) {
  service_check(site);
  names::Resolved r = names::resolve(name);
  if (open_under_any_number(r.full_name, identity_of(platform::identify_path(r.path))))
    fatal_error(kAlreadyOpen, site);
}

void read_line_into(int number, Text& line, CallSite site) {
  service_check(site);
  OpenFile& f = file_to_read(number, kInputPastEnd, site);
  reading_site = site;
  bool got = f.reader->read_line(line, kMaxTextLength);
  report_read_failure(f, site);
  if (!got) fatal_error(kInputPastEnd, site);
  if (line.size() > kMaxTextLength) {
    line.clear();
    fatal_error(kOutOfStringSpace, site);
  }
}

std::string_view read_line_view(int number, CallSite site) {
  service_check(site);
  return next_line_view(file_to_read(number, kInputPastEnd, site), site);
}

BufferedBytes buffered_bytes(int number) {
  OpenFile* f = find(number);
  if (f == nullptr || f->mode != Mode::input) return {};
  return {f->reader->buffered(), f->reader->consumed()};
}

bool read_to_wanted_line(int number, LineWanted wanted, const void* context, int copy_to, std::string_view& line,
                         LineWanted dropped, const FirstBytes* first, CallSite site) {
  OpenFile& f = file_to_read(number, kBadFileMode, site);
  LineReader& reader = *f.reader;
  reader.test_lines_ahead(wanted, context, kMaxTextLength, first != nullptr ? *first : FirstBytes{});
  for (;;) {
    service_check(site);
    // Plain lines a buffer at a time: for each, the check would find
    // nothing to do, the read nothing to report, and the copy is the
    // line's own bytes with their CR LF. Where the read-ahead has tested
    // the lines already, up to the next one wanted at once.
    std::string_view passed = reader.pass_tested_lines([] { return check_due(); });
    if (passed.empty() && !reader.at_tested_stop())
      passed = reader.pass_plain_lines(
          [&](std::string_view l) { return !check_due() && !wanted(l, context); }, kMaxTextLength);
    if (!passed.empty()) {
      if (copy_to != 0) put_bytes(copy_to, file_to_write(copy_to, site), passed.data(), passed.size(), site);
      continue;
    }
    if (at_end_of(f, site)) return false;
    line = next_line_view(f, site);
    if (wanted(line, context)) {
      if (dropped == nullptr || !dropped(line, context)) return true;
      continue;
    }
    if (copy_to != 0) put_line(copy_to, file_to_write(copy_to, site), line, site);
  }
}

WantedLinesScope::~WantedLinesScope() {
  OpenFile* f = find(number_);
  if (f != nullptr && f->mode == Mode::input) f->reader->test_lines_ahead(nullptr, nullptr, 0);
}

Text read_line(int number, CallSite site) {
  service_check(site);
  Text line;
  read_line_into(number, line, site);
  return line;
}

int at_end(int number, CallSite site) {
  service_check(site);
  return at_end_of(file_to_read(number, kBadFileMode, site), site) ? kAtEnd : kNotAtEnd;
}

void write_text(int number, std::string_view text, CallSite site) {
  service_check(site);
  OpenFile& f = file_to_write(number, site);
  put_bytes(number, f, text.data(), text.size(), site);
}

void write_line(int number, std::string_view text, CallSite site) {
  service_check(site);
  put_line(number, file_to_write(number, site), text, site);
}

namespace {

void close_one(int number, CallSite site) {
  OpenFile* f = find(number);
  if (f == nullptr) return;
  if (f->mode == Mode::output) write_block(number, *f, site, true);
  std::unique_ptr<OpenFile> gone = take_out(number);
  FileCondition c = platform::close_fd(gone->fd).condition;
  if (c != FileCondition::none) fatal_error(transfer_code(c, gone->mode == Mode::output), site);
}

}  // namespace

void close_file(int number, CallSite site) {
  service_check(site);
  close_one(number, site);
}

// One step: no break between two files.
void close_all(CallSite site) {
  service_check(site);
  for (int number = 1; number <= kLastNumber; ++number) close_one(number, site);
}

void lock_for_run(int number, CallSite site) {
  service_check(site);
  OpenFile& f = file_to_read(number, kBadFileMode, site);
  if (platform::hold_exclusive_lock(f.fd) == platform::LockOutcome::held_elsewhere)
    fatal_error(kAccessDenied, site);
}

InputExtent input_extent(int number, CallSite site) {
  service_check(site);
  OpenFile& f = file_to_read(number, kBadFileMode, site);
  InputExtent e;
  if (f.identity) {
    e.device = f.identity->device;
    e.inode = f.identity->inode;
  }
  e.bytes = f.reader->consumed();
  platform::Result<platform::FileLength> length = platform::length_of(f.fd);
  if (length.ok()) {
    e.length = length.value.bytes;
    e.modified = length.value.modified;
    e.regular = length.value.regular;
  }
  return e;
}

void read_within(int number, const InputExtent& extent, CallSite site) {
  service_check(site);
  OpenFile& f = file_to_read(number, kBadFileMode, site);
  platform::FileIdentity before{extent.device, extent.inode};
  if (f.identity && *f.identity != before) fatal_error(kAccessDenied, site);
  platform::Result<platform::FileLength> length = platform::length_of(f.fd);
  if (length.ok() && length.value.regular && length.value.bytes < extent.bytes) fatal_error(kAccessDenied, site);
  if (length.ok() && length.value.regular && extent.regular && length.value.bytes == extent.length &&
      length.value.modified != extent.modified)
    fatal_error(kAccessDenied, site);
  f.reader->end_after(extent.bytes);
}

// ---- Counting and copying ----

namespace {

// A descriptor closed when the copy leaves its scope, by any way.
struct CopyEnd {
  int fd;
  ~CopyEnd() {
    if (fd >= 0) platform::close_fd(fd);
  }
};

void copy_bytes(int from, int to, CallSite site) {
  constexpr std::size_t kChunk = 64 * 1024;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    platform::Result<std::size_t> n = platform::read_some(from, buffer.get(), kChunk);
    if (!n.ok()) fatal_error(transfer_code(n.error.condition, false), site);
    if (n.value == 0) return;
    platform::Result<std::size_t> w = platform::write_all(to, buffer.get(), n.value);
    if (!w.ok()) fatal_error(transfer_code(w.error.condition, true), site);
  }
}

}  // namespace

namespace {

int open_to_count(const Text& name, CallSite site) {
  service_check(site);
  names::Resolved r = names::resolve(name);
  platform::Result<int> fd = platform::open_read(r.path, links_for(r));
  if (!fd.ok()) fatal_error(open_input_code(fd.error.condition), site);
  return fd.value;
}

std::uint64_t count_open_file(int fd, CallSite site) {
  LineReader reader(fd);
  reader.on_long_line(check_within_line, &site);
  std::uint64_t lines = 0;
  std::string_view line;
  while (reader.read_line_view(line, kMaxTextLength)) {
    ++lines;
    // A line longer than a text can hold ends the counting: its reader
    // must not go on, and reading that line anywhere else ends the run.
    if (line.size() > kMaxTextLength) break;
  }
  if (platform::Error e = reader.error(); e.failed()) fatal_error(transfer_code(e.condition, false), site);
  return lines;
}

}  // namespace

std::uint64_t count_lines(const Text& name, CallSite site) {
  CopyEnd end{open_to_count(name, site)};
  return count_open_file(end.fd, site);
}

std::uint64_t count_lines(const Text& name, const WrittenLines& written, CallSite site) {
  CopyEnd end{open_to_count(name, site)};
  if (written.plain) {
    // Anything else in the file's place (a device, a pipe, a file that
    // others wrote to meanwhile) is read as it is.
    platform::Result<platform::FileLength> length = platform::length_of(end.fd);
    if (length.ok() && length.value.regular && length.value.bytes == written.bytes) return written.lines;
  }
  return count_open_file(end.fd, site);
}

void copy_file(const Text& from, const Text& to, CallSite site) {
  service_check(site);
  names::Resolved source = names::resolve(from);
  names::Resolved target = names::resolve(to);
  platform::Result<int> in = platform::open_read(source.path, links_for(source));
  if (!in.ok()) fatal_error(open_input_code(in.error.condition), site);
  CopyEnd in_end{in.value};
  // A target that is a file the tool has open, under any name, is never cut.
  if (open_under_any_number(target.full_name, identity_of(platform::identify_path(target.path))))
    fatal_error(kAlreadyOpen, site);
  CopyEnd out_end{open_for_writing(target.path, links_for(target), site)};
  if (identity_of(platform::identify(out_end.fd)) == identity_of(platform::identify(in.value))) return;
  FileCondition cut = platform::truncate_empty(out_end.fd).condition;
  if (cut != FileCondition::none && cut != FileCondition::invalid) fatal_error(transfer_code(cut, true), site);
  copy_bytes(in.value, out_end.fd, site);
  int fd = out_end.fd;
  out_end.fd = -1;
  FileCondition c = platform::close_fd(fd).condition;
  if (c != FileCondition::none) fatal_error(transfer_code(c, true), site);
}

// ---- Scratch files ----

void scratch_failure(ScratchStep step, const platform::Error& error, CallSite site) {
  FileCondition c = error.condition;
  switch (step) {
    case ScratchStep::create:
      // The scratch file has no name: a missing file is its directory.
      fatal_error(c == FileCondition::not_found ? kPathNotFound : open_output_code(c), site);
    case ScratchStep::write:
      take_break_if_interrupted(c, site);
      fatal_error(transfer_code(c, true), site);
    case ScratchStep::read:
      take_break_if_interrupted(c, site);
      fatal_error(transfer_code(c, false), site);
    case ScratchStep::memory:
      break;
  }
  fatal_error(kOutOfMemory, site);
}

std::string scratch_directory() { return platform::temp_directory(); }

LineScan::LineScan(const Text& name, std::uint64_t most_bytes, CallSite site) : site_(site) {
  names::Resolved r = names::resolve(name);
  platform::Result<int> fd = platform::open_read(r.path, links_for(r));
  if (!fd.ok()) return;
  fd_ = fd.value;
  reader_ = std::make_unique<LineReader>(fd_);
  reader_->end_after(most_bytes);
  reader_->on_long_line(check_within_line, &site_);
}

LineScan::~LineScan() {
  reader_.reset();
  if (fd_ >= 0) platform::close_fd(fd_);
}

bool LineScan::next(std::string_view& line) {
  if (!reader_) return false;
  if (!reader_->read_line_view(line, kMaxTextLength) || reader_->error().failed() || line.size() > kMaxTextLength) {
    reader_.reset();
    return false;
  }
  return true;
}

}  // namespace services
