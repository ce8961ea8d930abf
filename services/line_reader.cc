// services/line_reader.cc: the line rules over a large read buffer.
//
// The hot loop appends whole runs of ordinary bytes at once; only the four
// special bytes (CR, LF, NUL, 1Ah) are handled one at a time. The search for
// the next special byte looks at 32 bytes per step with SSE2 where the
// target has it, else at 16 with the compiler's vector extensions.
//
// On a regular file the read-ahead thread does both the reads and that
// search: with each buffer it fills it lists the offsets of the special
// bytes (they need no state to find; the line rules' states stay with the
// caller), and the caller walks the list. Eight buffers of 64 KiB: in a
// loop that only reads lines they were quicker than fewer or larger ones
// (4 of 128 KiB took 1.7 times as long), and the list took a sixth off the
// whole run against searching on the caller's thread.

#include "services/line_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/files.h"
#include "platform/temp_files.h"
#include "platform/threads.h"

namespace services {
namespace {

constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kZero = 0x00;
constexpr unsigned char kEndOfData = 0x1A;

bool is_special(unsigned char b) {
  return b == kCarriageReturn || b == kLineFeed || b == kZero || b == kEndOfData;
}

// The first special byte in [p, end) of the bytes before the last whole
// block, found a block at a time; where the blocks end, or the special byte.
#if defined(__SSE2__)

// 32 bytes per step. All four special bytes are at most 1Ah, so one
// unsigned minimum and one compare per 16 bytes find the candidates, one bit
// per byte; a candidate that is not special (a tab, say) is passed over.
unsigned candidate_bits(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(kEndOfData)), v);
  return static_cast<unsigned>(_mm_movemask_epi8(low));
}

const char* find_special_in_blocks(const char* p, const char* end) {
  while (end - p >= 32) {
    unsigned bits = candidate_bits(p) | (candidate_bits(p + 16) << 16);
    for (; bits != 0; bits &= bits - 1) {
      const char* at = p + std::countr_zero(bits);
      if (is_special(static_cast<unsigned char>(*at))) return at;
    }
    p += 32;
  }
  return p;
}

#else

// 16 bytes per step with the compiler's vector extensions.
using Block = unsigned char __attribute__((vector_size(16)));

// Index of the lowest-addressed nonzero byte of a 64-bit word taken from
// memory; word is not 0.
unsigned first_marked_byte(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<unsigned>(std::countr_zero(word)) / 8;
  else
    return static_cast<unsigned>(std::countl_zero(word)) / 8;
}

const char* find_special_in_blocks(const char* p, const char* end) {
  while (end - p >= 16) {
    Block v;
    std::memcpy(&v, p, sizeof v);
    auto hit = (v == kCarriageReturn) | (v == kLineFeed) | (v == kZero) | (v == kEndOfData);
    std::uint64_t words[2];
    std::memcpy(words, &hit, sizeof words);
    if (words[0] != 0) return p + first_marked_byte(words[0]);
    if (words[1] != 0) return p + 8 + first_marked_byte(words[1]);
    p += 16;
  }
  return p;
}

#endif

// The first special byte in [p, end), or end.
const char* find_special(const char* p, const char* end) {
  p = find_special_in_blocks(p, end);
  while (p < end && !is_special(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// Writes the offsets of the special bytes of [bytes, bytes + size) to out,
// in order, then size; out has room for size + 1.
void list_specials(const char* bytes, std::size_t size, std::uint32_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; size - i >= 32; i += 32) {
    unsigned bits = candidate_bits(bytes + i) | (candidate_bits(bytes + i + 16) << 16);
    for (; bits != 0; bits &= bits - 1) {
      std::size_t at = i + static_cast<std::size_t>(std::countr_zero(bits));
      *out = static_cast<std::uint32_t>(at);
      out += is_special(static_cast<unsigned char>(bytes[at]));  // a tab, say, is overwritten
    }
  }
#endif
  for (; i < size; ++i) {
    *out = static_cast<std::uint32_t>(i);
    out += is_special(static_cast<unsigned char>(bytes[i]));
  }
  *out = static_cast<std::uint32_t>(size);
}

}  // namespace

// The read-ahead of a regular file: a thread that reads the requests one
// after another into a ring of buffers, each published with what its read
// gave (bytes, or the end, or errno), and the main thread taking them in
// order. The buffer the main thread holds is given back when it takes the
// next. The thread ends by itself after publishing the end or a failure (so
// nothing more is asked of the system), or when told to end.
class LineReader::ReadAhead {
 public:
  // What one request gave: fill bytes, or, with fill 0, the end of the
  // data (error 0) or a failed read.
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t fill = 0;
    platform::Errno error = 0;
    // Offsets of the special bytes in bytes, in order, then fill.
    std::unique_ptr<std::uint32_t[]> specials;
  };

  ReadAhead(int fd, std::uint64_t offset, std::size_t request, std::uint64_t limit)
      : fd_(fd), offset_(offset), request_(request), limit_(limit), buffers_(make_buffers(request)),
        thread_([this] { run(); }, [this] { tell_to_end(); }) {}
  ~ReadAhead() { thread_.stop(); }

  // Gives back the buffer taken last and waits for the next one.
  const Buffer& next() {
    std::unique_lock lock(mutex_);
    given_back_ = taken_;
    if (wants_room_ && published_ - given_back_ <= kBuffers / 2) room_.notify_one();
    filled_.wait(lock, [this] { return published_ > taken_; });
    return buffers_[taken_++ % kBuffers];
  }
  // Ends the thread (after its read in progress) and joins it; the buffers
  // stay, so the one the main thread holds is still valid.
  void stop() { thread_.stop(); }

 private:
  static constexpr std::size_t kBuffers = 8;

  static std::array<Buffer, kBuffers> make_buffers(std::size_t request) {
    std::array<Buffer, kBuffers> buffers;
    for (Buffer& b : buffers) {
      b.bytes = std::make_unique_for_overwrite<char[]>(request);
      b.specials = std::make_unique_for_overwrite<std::uint32_t[]>(request + 1);
    }
    return buffers;
  }

  void run() {
    for (std::uint64_t n = 0;; ++n) {
      {
        // On a full ring the thread waits until half of it is free again,
        // so it is woken once per few buffers, not for each.
        std::unique_lock lock(mutex_);
        if (n - given_back_ == kBuffers) {
          wants_room_ = true;
          room_.wait(lock, [&] { return stopping_ || n - given_back_ <= kBuffers / 2; });
          wants_room_ = false;
        }
        if (stopping_) return;
      }
      // Buffer n is neither held nor waiting: the main thread holds at most
      // one of the buffers n - kBuffers + 1 ... n - 1, all published.
      Buffer& b = buffers_[n % kBuffers];
      std::size_t ask = request_;
      if (limit_ - read_ < ask) ask = static_cast<std::size_t>(limit_ - read_);
      platform::Result<std::size_t> got = ask == 0 ? platform::Result<std::size_t>{0, 0}
                                                   : platform::read_at(fd_, b.bytes.get(), ask, offset_ + read_);
      b.fill = got.ok() ? got.value : 0;
      b.error = got.error;
      read_ += b.fill;
      list_specials(b.bytes.get(), b.fill, b.specials.get());
      std::lock_guard lock(mutex_);
      published_ = n + 1;
      filled_.notify_one();
      if (b.fill == 0) return;
    }
  }

  void tell_to_end() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    room_.notify_one();
  }

  const int fd_;
  const std::uint64_t offset_;  // where the data starts in the file
  const std::size_t request_;
  const std::uint64_t limit_;   // bytes at most
  std::uint64_t read_ = 0;      // the thread's own: bytes got so far
  std::array<Buffer, kBuffers> buffers_;
  std::mutex mutex_;
  std::condition_variable filled_;  // published_ grew
  std::condition_variable room_;    // given_back_ grew, or stopping_
  std::uint64_t published_ = 0;     // buffers filled, in order
  std::uint64_t taken_ = 0;         // buffers the main thread has taken
  std::uint64_t given_back_ = 0;    // of them, given back (all but the one held)
  bool wants_room_ = false;         // the thread waits for half the ring
  bool stopping_ = false;
  platform::OwnedThread thread_;    // last: started when the rest is ready, joined first
};

LineReader::LineReader(int fd) : LineReader(fd, kRequestSize) {}

LineReader::LineReader(int fd, std::size_t request_size)
    : fd_(fd), capacity_(request_size == 0 ? 1 : request_size) {}

LineReader::~LineReader() = default;

// A regular file is read ahead unless its length says that one request
// takes all of it (a small file, as most work files are, starts no thread).
// A length of 0 promises nothing: the files of /proc have data all the same.
void LineReader::start_reading() {
  started_ = true;
  platform::Result<platform::FileLength> length = platform::length_of(fd_);
  if (length.ok() && length.value.regular) {
    platform::Result<std::uint64_t> at = platform::position_of(fd_);
    const std::uint64_t bytes = length.value.bytes;
    const bool one_request = bytes > 0 && at.ok() && (bytes <= at.value || std::min(bytes - at.value, limit_) <= capacity_);
    if (at.ok() && !one_request) {
      start_ = at.value;
      ahead_ = std::make_unique<ReadAhead>(fd_, start_, capacity_, limit_);
      return;
    }
  }
  own_ = std::make_unique_for_overwrite<char[]>(capacity_);
  buffer_ = own_.get();
}

void LineReader::end_data() {
  more_data_ = false;
  if (!ahead_) return;
  ahead_->stop();
  // On Windows a positional read moves the position too: the thread's
  // reads beyond what was taken are undone here, where they have ended.
  platform::move_to(fd_, start_ + read_);
}

bool LineReader::refill() {
  if (!more_data_) return false;
  if (!started_) start_reading();
  platform::Result<std::size_t> got{0, 0};
  if (ahead_) {
    const ReadAhead::Buffer& b = ahead_->next();
    buffer_ = b.bytes.get();
    specials_ = b.specials.get();
    got = {b.fill, b.error};
  } else {
    std::size_t ask = capacity_;
    if (limit_ - read_ < ask) ask = static_cast<std::size_t>(limit_ - read_);
    if (ask != 0) got = platform::read_some(fd_, buffer_, ask);
  }
  if (!got.ok() || got.value == 0) {
    error_ = got.error;
    end_data();
    fill_ = position_ = 0;
    return false;
  }
  fill_ = got.value;
  position_ = 0;
  read_ += got.value;
  if (ahead_) platform::move_to(fd_, start_ + read_);
  if (observer_ != nullptr) observer_(read_);
  return true;
}

const char* LineReader::search_special(const char* p) { return find_special(p, buffer_ + fill_); }

int LineReader::peek_slow() {
  if (!more_data_) return -1;
  if (position_ == fill_ && !refill()) return -1;
  auto b = static_cast<unsigned char>(buffer_[position_]);
  if (b == kEndOfData) {
    end_data();
    return -1;
  }
  return b;
}

void LineReader::after_line_feed(std::string& line, std::size_t max_length) {
  while (line.size() <= max_length) {
    int b = peek();
    if (b == kLineFeed) {
      line.push_back('\n');
      ++position_;
      continue;
    }
    if (b == kCarriageReturn) {
      line.push_back('\r');
      ++position_;
    } else if (b == kZero) {
      ++position_;
    }
    // End of data, or an ordinary byte that the normal state takes.
    return;
  }
}

bool LineReader::read_line(std::string& line) { return read_line(line, std::string::npos); }

bool LineReader::read_line(std::string& line, std::size_t max_length) {
  line.clear();
  if (peek() < 0) return false;
  for (;;) {
    if (position_ == fill_ && !refill()) return true;
    const char* begin = buffer_ + position_;
    const char* special = next_special(begin);
    line.append(begin, special);
    position_ += static_cast<std::size_t>(special - begin);
    if (line.size() > max_length) return true;
    if (position_ == fill_) continue;
    auto b = static_cast<unsigned char>(*special);
    if (b == kEndOfData) {
      end_data();
      return true;
    }
    ++position_;
    if (b == kCarriageReturn) {
      if (peek() == kLineFeed) ++position_;
      return true;
    }
    if (b == kLineFeed) {
      line.push_back('\n');
      after_line_feed(line, max_length);
      if (line.size() > max_length) return true;
    }
    // A zero byte is dropped.
  }
}

bool LineReader::read_line_view_slow(std::string_view& line, std::size_t max_length) {
  if (more_data_ && position_ < fill_) {
    const char* begin = buffer_ + position_;
    const char* end = buffer_ + fill_;
    const char* special = next_special(begin);
    auto length = static_cast<std::size_t>(special - begin);
    if (special != end && length <= max_length) {
      auto b = static_cast<unsigned char>(*special);
      // A 1Ah after some bytes ends the line and the data; it stays unread.
      if (b == kEndOfData && length > 0) {
        end_data();
        position_ += length;
        line = std::string_view(begin, length);
        return true;
      }
      // A carriage return whose next byte is in the buffer too.
      if (b == kCarriageReturn && special + 1 < end) {
        position_ += length + 1;
        if (static_cast<unsigned char>(special[1]) == kLineFeed) ++position_;
        line = std::string_view(begin, length);
        return true;
      }
    }
  }
  bool got = read_line(gathered_, max_length);
  line = gathered_;
  return got;
}

}  // namespace services
