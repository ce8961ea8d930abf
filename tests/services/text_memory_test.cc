// A text that cannot get memory ends the run with code 14 ("Platz für
// Zeichenkette nicht ausreichend") instead of escaping as an exception.
//
// This test program's global operator new can be told to refuse the next
// allocation, which is what the system does when memory runs out.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "services/text_ops.h"
#include "tests/support/exit_seam.h"

// The replacement operators below pair malloc with free; the compiler sees
// new matched with free once they are inlined and would warn.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<bool> refuse_next_allocation{false};

}  // namespace

void* operator new(std::size_t size) {
  if (refuse_next_allocation.exchange(false)) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using services::Text;

struct MemoryCase {
  const char* what;
  void (*operation)(const Text& long_text);
};

class TextWithoutMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(TextWithoutMemory, EndsTheRunWithCode14) {
  const Text long_text(200, 'A');  // beyond the string's inline buffer
  auto code = test_support::ending_code_of([&] {
    refuse_next_allocation = true;
    GetParam().operation(long_text);
  });
  refuse_next_allocation = false;
  EXPECT_EQ(code, 14);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, TextWithoutMemory,
    ::testing::Values(MemoryCase{"Concat", [](const Text& text) { services::concat(text, text); }},
                      MemoryCase{"ToLower", [](const Text& text) { services::to_lower(text); }},
                      MemoryCase{"LeftPart", [](const Text& text) { services::left_part(text, 100); }},
                      MemoryCase{"TailFrom", [](const Text& text) { services::tail_from(text, 2); }},
                      MemoryCase{"TrimLeft", [](const Text& text) { services::trim_left(text); }},
                      MemoryCase{"NormaliseArgument", [](const Text& text) { services::normalise_argument(text); }}),
    [](const ::testing::TestParamInfo<MemoryCase>& p) { return std::string(p.param.what); });

TEST(TextWithoutMemory, ShortTextsNeedNoMemory) {
  // The marker prefix and the number texts fit the inline buffer, so a
  // refused allocation does not touch them.
  refuse_next_allocation = true;
  Text marker = services::left_part("Datei: NAME.TXT", 7);
  bool still_armed = refuse_next_allocation.exchange(false);
  EXPECT_EQ(marker, "Datei: ");
  EXPECT_TRUE(still_armed);
}

}  // namespace
