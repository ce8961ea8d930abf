// services/line_reader.cc: the line rules over a large read buffer.
//
// The hot loop appends whole runs of ordinary bytes at once; only the four
// special bytes (CR, LF, NUL, 1Ah) are handled one at a time. The search for
// the next special byte looks at 32 bytes per step with SSE2 where the
// target has it, else at 16 with the compiler's vector extensions.

#include "services/line_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/files.h"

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

}  // namespace

LineReader::LineReader(int fd) : LineReader(fd, kRequestSize) {}

LineReader::LineReader(int fd, std::size_t request_size)
    : fd_(fd),
      capacity_(request_size == 0 ? 1 : request_size),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

bool LineReader::refill() {
  if (!more_data_) return false;
  std::size_t ask = capacity_;
  if (limit_ - read_ < ask) ask = static_cast<std::size_t>(limit_ - read_);
  platform::Result<std::size_t> got =
      ask == 0 ? platform::Result<std::size_t>{0, 0} : platform::read_some(fd_, buffer_.get(), ask);
  if (!got.ok() || got.value == 0) {
    error_ = got.error;
    more_data_ = false;
    fill_ = position_ = 0;
    return false;
  }
  fill_ = got.value;
  position_ = 0;
  read_ += got.value;
  if (observer_ != nullptr) observer_(read_);
  return true;
}

int LineReader::peek_slow() {
  if (!more_data_) return -1;
  if (position_ == fill_ && !refill()) return -1;
  auto b = static_cast<unsigned char>(buffer_[position_]);
  if (b == kEndOfData) {
    more_data_ = false;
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
    const char* begin = buffer_.get() + position_;
    const char* special = find_special(begin, buffer_.get() + fill_);
    line.append(begin, special);
    position_ += static_cast<std::size_t>(special - begin);
    if (line.size() > max_length) return true;
    if (position_ == fill_) continue;
    auto b = static_cast<unsigned char>(*special);
    if (b == kEndOfData) {
      more_data_ = false;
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

bool LineReader::read_line_view(std::string_view& line, std::size_t max_length) {
  if (more_data_ && position_ < fill_) {
    const char* begin = buffer_.get() + position_;
    const char* end = buffer_.get() + fill_;
    const char* special = find_special(begin, end);
    auto length = static_cast<std::size_t>(special - begin);
    if (special != end && length <= max_length) {
      auto b = static_cast<unsigned char>(*special);
      // A 1Ah after some bytes ends the line and the data; it stays unread.
      if (b == kEndOfData && length > 0) {
        more_data_ = false;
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
