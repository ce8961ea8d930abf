// msort/run_file.cc: scratch files and the run format of msort/run_file.h.

#include "msort/run_file.h"

#include <algorithm>
#include <cstring>

#include "msort/line_order.h"
#include "msort/sort_failure.h"
#include "platform/file_condition.h"
#include "platform/files.h"
#include "platform/temp_files.h"

namespace msort {
namespace {

// Stores a run as entries of line length, count and line bytes, the two numbers as varints.
// RunWriter merges equal neighbours and appends to a ScratchFile; finish() returns the extent from
// which a RunCursor reads the entries back through its own buffer. Entries carry no separators, so
// one wrong length would shift everything after it.
constexpr std::size_t kMaxVarint = 10;  // bytes of a 64-bit varint
constexpr std::size_t kMaxEntryHead = 2 * kMaxVarint;

// Seven bits go into each byte, lowest first, and the top bit says that more follow: 300 becomes
// 0xAC 0x02.
std::size_t put_varint(char* out, std::uint64_t v) {
  std::size_t n = 0;
  while (v >= 0x80) {
    out[n++] = static_cast<char>(static_cast<unsigned char>(v | 0x80));
    v >>= 7;
  }
  out[n++] = static_cast<char>(static_cast<unsigned char>(v));
  return n;
}

// Reads a varint from [at, end); false when it is not complete there.
bool get_varint(const char*& at, const char* end, std::uint64_t& v) {
  v = 0;
  // The bound on shift stops after ten bytes, before a shift by 64 or more, which would be
  // undefined.
  for (int shift = 0; at != end && shift < 64; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    v |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80u) == 0) return true;
  }
  return false;
}

[[noreturn]] void fail(Step step, const platform::Error& error) { throw SortFailure{step, error}; }

}  // namespace

ScratchFile::ScratchFile(const std::string& directory) {
  // If this fails the constructor throws and the destructor does not run, so no descriptor is
  // closed.
  platform::Result<int> r = platform::create_scratch_file(directory);
  if (!r.ok()) fail(Step::create_scratch, r.error);
  fd_ = r.value;
}

ScratchFile::~ScratchFile() { platform::close_fd(fd_); }

void ScratchFile::append(const char* data, std::size_t size) {
  platform::Result<std::size_t> r = platform::write_all_at(fd_, data, size, end_);
  // Advanced before the check, so end_ also counts the bytes reported written by a failed call.
  end_ += r.value;
  if (!r.ok()) fail(Step::write_scratch, r.error);
}

RunWriter::RunWriter(ScratchFile& file, std::size_t buffer_size)
    : file_(file), begin_(file.end()), buffer_(std::max(buffer_size, kMaxEntryHead)) {}

void RunWriter::put(std::string_view line, std::uint64_t count) {
  // Only the previous line is compared, which finds every duplicate when lines come sorted. A
  // pending count of 0 means that no line is held.
  if (pending_count_ != 0 && line == pending_) {
    pending_count_ += count;
    return;
  }
  if (pending_count_ != 0) encode_pending();
  pending_.assign(line);
  pending_count_ = count;
}

void RunWriter::encode_pending() {
  // After this flush the head always fits, as the buffer holds at least kMaxEntryHead bytes. With
  // 100 bytes, a line of 90 and count 1 takes 2 + 90 and is copied; a line of 120 exceeds the 98
  // left, so the head goes out first and the line follows directly.
  if (buffer_.size() - used_ < kMaxEntryHead + pending_.size()) flush();
  used_ += put_varint(buffer_.data() + used_, pending_.size());
  used_ += put_varint(buffer_.data() + used_, pending_count_);
  if (pending_.size() > buffer_.size() - used_) {
    // A line longer than the buffer goes out on its own.
    flush();
    file_.append(pending_.data(), pending_.size());
    return;
  }
  std::memcpy(buffer_.data() + used_, pending_.data(), pending_.size());
  used_ += pending_.size();
}

void RunWriter::flush() {
  if (used_ != 0) file_.append(buffer_.data(), used_);
  used_ = 0;
}

RunExtent RunWriter::finish() {
  if (pending_count_ != 0) encode_pending();
  pending_count_ = 0;
  flush();
  // The extent is everything appended since construction, so nothing else may append to the file
  // while this run is being written.
  return {&file_, begin_, file_.end()};
}

RunCursor::RunCursor(const RunExtent& run, std::size_t buffer_size)
    : fd_(run.file->descriptor()),
      file_at_(run.begin),
      file_end_(run.end),
      buffer_(std::max(buffer_size, kMaxEntryHead)) {
  // Loads the first entry, so an empty run is done at once. The descriptor belongs to the
  // ScratchFile, which must outlive the cursor.
  next();
}

void RunCursor::next() {
  while (!decode_entry()) {
    if (file_at_ == file_end_) {
      // Bytes left that do not make a whole entry: the run is damaged.
      if (at_ != filled_) fail(Step::read_scratch, platform::device_failure());
      done_ = true;
      return;
    }
    refill();
  }
}

// Works on a copy of the position: at_ moves only past a complete entry, so after a refill the
// head is decoded again from its start.
bool RunCursor::decode_entry() {
  const char* at = buffer_.data() + at_;
  const char* end = buffer_.data() + filled_;
  std::uint64_t length = 0;
  std::uint64_t count = 0;
  if (!get_varint(at, end, length) || !get_varint(at, end, count)) return false;
  if (length > static_cast<std::uint64_t>(end - at)) {
    // With a head of 2 bytes and a length of 120, a buffer of 100 grows to 122.
    const auto head = static_cast<std::size_t>(at - (buffer_.data() + at_));
    // The entry is larger than the whole buffer: make room for it.
    if (head + length > buffer_.size()) buffer_.resize(head + static_cast<std::size_t>(length));
    return false;
  }
  line_ = std::string_view(at, static_cast<std::size_t>(length));
  key_ = prefix_key(line_);
  count_ = count;
  at_ = static_cast<std::size_t>(at + length - buffer_.data());
  return true;
}

void RunCursor::refill() {
  // The unread rest moves to the front; the view of the previous entry
  // becomes invalid, as next() allows.
  const std::size_t rest = filled_ - at_;
  // The two ranges can overlap, which memcpy would not allow.
  std::memmove(buffer_.data(), buffer_.data() + at_, rest);
  at_ = 0;
  filled_ = rest;
  // Capped at the end of the run, because another run's bytes may follow in the same file.
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - filled_, file_end_ - file_at_));
  platform::Result<std::size_t> r = platform::read_at(fd_, buffer_.data() + filled_, wanted, file_at_);
  if (!r.ok()) fail(Step::read_scratch, r.error);
  // Nothing read before the run's end means the file is shorter than its extent; without this
  // check next() would loop forever.
  if (r.value == 0) fail(Step::read_scratch, platform::device_failure());
  filled_ += r.value;
  file_at_ += r.value;
}

}  // namespace msort
