// services/line_byte_list.cc: the list of special bytes of
// services/line_byte_list.h.
//
// Each block of 64 bytes becomes a mask of its special bytes, one bit per
// byte, whose bits are written out as offsets. The compares take 16 bytes
// with SSE2 (every x86-64 has it) or 32 with AVX2, chosen when the program
// first lists a buffer on a processor that has it (GCC and Clang on x86-64;
// not for Windows, whose compilers do not align the stack for its spills).

#include "services/line_byte_list.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define KRENVATO_AVX2_LIST 1
#include <immintrin.h>
#else
#define KRENVATO_AVX2_LIST 0
#endif

namespace services {
namespace {

constexpr char kCarriageReturn = 0x0D;
constexpr char kLineFeed = 0x0A;
constexpr char kEndOfData = 0x1A;

bool is_special(char b) { return b == kCarriageReturn || b == kLineFeed || b == 0 || b == kEndOfData; }

// Writes the offsets of the bits of one block's mask, the block at offset
// at, and returns where the list goes on. Four are written whatever the
// mask holds (a line is rarely shorter than 16 bytes, so a block seldom
// holds more), and the list moves on by the bits it holds: the number of
// bits then leads no branch astray. out has room for four more.
std::uint32_t* list_block_bits(std::uint64_t bits, std::size_t at, std::uint32_t* out) {
  const int count = std::popcount(bits);
  const auto base = static_cast<std::uint32_t>(at);
  for (int k = 0; k < 4; ++k) {
    out[k] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
    bits &= bits - 1;
  }
  for (int k = 4; bits != 0; ++k, bits &= bits - 1) out[k] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
  return out + count;
}

// The bytes from i on, one at a time, then the end.
void list_tail(const char* bytes, std::size_t i, std::size_t size, std::uint32_t* out) {
  for (; i < size; ++i) {
    *out = static_cast<std::uint32_t>(i);
    out += is_special(bytes[i]);
  }
  *out = static_cast<std::uint32_t>(size);
}

#if defined(__SSE2__)
// The special bytes of 16 bytes, one bit per byte.
std::uint64_t special_bits_16(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i line_ends =
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCarriageReturn)), _mm_cmpeq_epi8(v, _mm_set1_epi8(kLineFeed)));
  const __m128i others = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8(kEndOfData)));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(line_ends, others)));
}
#endif

#if KRENVATO_AVX2_LIST
__attribute__((target("avx2"))) std::uint64_t special_bits_32(const char* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i line_ends = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(kCarriageReturn)),
                                            _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kLineFeed)));
  const __m256i others =
      _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()), _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kEndOfData)));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(line_ends, others)));
}

__attribute__((target("avx2"))) void list_avx2(const char* bytes, std::size_t size, std::uint32_t* out) {
  std::size_t i = 0;
  for (; size - i >= 64; i += 64)
    out = list_block_bits(special_bits_32(bytes + i) | special_bits_32(bytes + i + 32) << 32, i, out);
  list_tail(bytes, i, size, out);
}

bool have_avx2() { return __builtin_cpu_supports("avx2"); }
#endif

using ListForm = void (*)(const char*, std::size_t, std::uint32_t*);

ListForm widest_form() {
#if KRENVATO_AVX2_LIST
  if (have_avx2()) return list_avx2;
#endif
  return list_special_bytes_sse2;
}

}  // namespace

void list_special_bytes(const char* bytes, std::size_t size, std::uint32_t* out) {
  static const ListForm form = widest_form();
  form(bytes, size, out);
}

void list_special_bytes_one_at_a_time(const char* bytes, std::size_t size, std::uint32_t* out) {
  list_tail(bytes, 0, size, out);
}

void list_special_bytes_sse2(const char* bytes, std::size_t size, std::uint32_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; size - i >= 64; i += 64)
    out = list_block_bits(special_bits_16(bytes + i) | special_bits_16(bytes + i + 16) << 16 |
                              special_bits_16(bytes + i + 32) << 32 | special_bits_16(bytes + i + 48) << 48,
                          i, out);
#endif
  list_tail(bytes, i, size, out);
}

bool list_special_bytes_avx2(const char* bytes, std::size_t size, std::uint32_t* out) {
#if KRENVATO_AVX2_LIST
  if (!have_avx2()) return false;
  list_avx2(bytes, size, out);
  return true;
#else
  (void)bytes;
  (void)size;
  (void)out;
  return false;
#endif
}

}  // namespace services
