// The list of a buffer's special bytes: every form gives the list made one
// byte at a time, on buffers where the special bytes are sparse (text
// lines), dense (more than four in a block of 64, every byte), at either
// end of a block and in the tail behind the last whole block.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/line_byte_list.h"

namespace {

using List = std::vector<std::uint32_t>;

List listed(void (*form)(const char*, std::size_t, std::uint32_t*), const std::string& bytes) {
  List out(bytes.size() + 1, 0xFFFFFFFFu);
  form(bytes.data(), bytes.size(), out.data());
  return out;
}

// The list up to and with its end entry (the size); what follows is free room.
List through_end(const List& list, std::size_t size) {
  List out;
  for (std::uint32_t v : list) {
    out.push_back(v);
    if (v == size) break;
  }
  return out;
}

void expect_every_form_alike(const std::string& bytes) {
  const List want = through_end(listed(services::list_special_bytes_one_at_a_time, bytes), bytes.size());
  EXPECT_EQ(through_end(listed(services::list_special_bytes_sse2, bytes), bytes.size()), want);
  EXPECT_EQ(through_end(listed(services::list_special_bytes, bytes), bytes.size()), want);
  List avx2(bytes.size() + 1);
  if (services::list_special_bytes_avx2(bytes.data(), bytes.size(), avx2.data())) {
    EXPECT_EQ(through_end(avx2, bytes.size()), want);
  }
}

// Random bytes where one in `one_in` is special, the others ordinary bytes
// of every value, those just above 1Ah (and the tab below it) included.
std::string random_bytes(std::mt19937& rng, std::size_t size, unsigned one_in) {
  static const char specials[] = {'\r', '\n', '\0', '\x1a'};
  static const char near[] = {'\t', '\x1b', '\x0c', '\x0e', '\x19', '\xff', ' ', 'A'};
  std::string s(size, ' ');
  for (char& c : s) {
    if (rng() % one_in == 0) c = specials[rng() % 4];
    else if (rng() % 4 == 0) c = near[rng() % 8];
    else c = static_cast<char>(0x20 + rng() % 0xE0);
  }
  return s;
}

TEST(SpecialBytes, EveryFormListsWhatOneAtATimeLists) {
  std::mt19937 rng(27);
  for (unsigned one_in : {1u, 2u, 5u, 40u, 1000u})
    for (std::size_t size : {0u, 1u, 31u, 63u, 64u, 65u, 127u, 128u, 200u, 4096u, 65536u}) {
      SCOPED_TRACE(testing::Message() << "size " << size << ", one in " << one_in);
      expect_every_form_alike(random_bytes(rng, size, one_in));
    }
}

TEST(SpecialBytes, SpecialBytesAtTheEdgesOfBlocks) {
  for (std::size_t at : {0u, 15u, 16u, 31u, 32u, 47u, 48u, 63u, 64u, 127u, 128u, 129u}) {
    SCOPED_TRACE(at);
    for (char special : {'\r', '\n', '\0', '\x1a'}) {
      std::string s(130, 'x');
      s[at] = special;
      expect_every_form_alike(s);
    }
  }
  expect_every_form_alike(std::string(256, '\r'));
  expect_every_form_alike(std::string(256, '\0'));
}

}  // namespace
