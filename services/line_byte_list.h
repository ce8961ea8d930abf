// services/line_byte_list.h: the list of a buffer's special bytes (CR, LF,
// 00h, 1Ah), which LineReader's read-ahead makes of every buffer it fills.
//
// The list holds the offsets of the special bytes in order, then the
// buffer's size; it needs room for size + 1 offsets. Each form gives the
// same list; list_special_bytes uses the widest the processor has, chosen
// once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace services {

void list_special_bytes(const char* bytes, std::size_t size, std::uint32_t* out);

// The forms, for tests: one byte at a time, 16 bytes per compare (SSE2
// where the target has it, else one at a time), and 32 (AVX2; false where
// the processor or the build has none, and nothing is written).
void list_special_bytes_one_at_a_time(const char* bytes, std::size_t size, std::uint32_t* out);
void list_special_bytes_sse2(const char* bytes, std::size_t size, std::uint32_t* out);
bool list_special_bytes_avx2(const char* bytes, std::size_t size, std::uint32_t* out);

}  // namespace services
