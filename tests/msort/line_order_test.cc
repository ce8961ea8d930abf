// tests/msort/line_order_test.cc: the output order, and the prefix keys
// that must agree with it.

#include "msort/line_order.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/msort/sort_test_inputs.h"

namespace {

using namespace std::string_literals;

// Checks the line order in two ways: against a table of pairs with known results, and on generated
// lines against a reference order. A table pair goes through compare_lines in both directions and
// through compare_keyed with keys from prefix_key, so a key that disagrees with the bytes shows up
// as a wrong sign. The key tests then fix the layout of the key itself.
struct OrderCase {
  std::string a, b;
  int expected;  // sign of compare_lines(a, b)
};

// Only the sign of a comparison counts, not its size: 5 gives 1 - 0 = 1 and -5 gives 0 - 1 = -1.
int sign(int v) { return (v > 0) - (v < 0); }

class LineOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(LineOrder, ByUnsignedBytesWithPrefixFirst) {
  const OrderCase& c = GetParam();
  EXPECT_EQ(sign(msort::compare_lines(c.a, c.b)), c.expected);
  EXPECT_EQ(sign(msort::compare_lines(c.b, c.a)), -c.expected);
  EXPECT_EQ(sign(msort::compare_keyed(msort::prefix_key(c.a), c.a, msort::prefix_key(c.b), c.b)), c.expected);
}

// The s suffix keeps zero bytes that a plain literal would end at: without it "a\0" would be just
// "a". The pairs that begin with abcdefgh have equal eight-byte keys, so compare_keyed has to look
// past the keys to decide them.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineOrder,
    ::testing::Values(OrderCase{"", "", 0}, OrderCase{"", "a", -1}, OrderCase{"", " ", -1},
                      OrderCase{"a", "ab", -1}, OrderCase{"ab", "b", -1}, OrderCase{"B", "a", -1},
                      OrderCase{"z", "\x81", -1},             // bytes above 7Fh come after ASCII
                      OrderCase{"\x81", "\xff", -1}, OrderCase{"abc", "abc ", -1},
                      OrderCase{"a\n", "a\r", -1}, OrderCase{"a"s, "a\0"s, -1},  // a zero byte is still a byte
                      OrderCase{"a\0"s, "a\0\0"s, -1}, OrderCase{"abcdefgh", "abcdefgh\0"s, -1},
                      OrderCase{"abcdefghij", "abcdefghik", -1}, OrderCase{"abcdefghij", "abcdefghi", 1},
                      OrderCase{"C:\\TEXTE\\A.TXT", "C:\\TEXTE\\A.TXT", 0},
                      OrderCase{"C:\\TEXTE\\A.TXT", "C:\\TEXTE\\B.TXT", -1}));

TEST(PrefixKey, HoldsEightBytesFromDepthBigEndianZeroPadded) {
  EXPECT_EQ(msort::prefix_key(""), 0u);
  EXPECT_EQ(msort::prefix_key("A"), 0x4100000000000000u);
  EXPECT_EQ(msort::prefix_key("\xff\x01"), 0xff01000000000000u);
  EXPECT_EQ(msort::prefix_key("ABCDEFGHIJ"), 0x4142434445464748u);
  EXPECT_EQ(msort::prefix_key("ABCDEFGHIJ", 8), 0x494a000000000000u);
  EXPECT_EQ(msort::prefix_key("ABCDEFGHIJ", 10), 0u);
  EXPECT_EQ(msort::prefix_key("ABCDEFGHIJ", 20), 0u);
}

TEST(PrefixKey, KeyedCompareAgreesWithPlainCompareOnRandomPairs) {
  // Few byte values and short lines: equal keys, zero bytes and prefixes
  // come up all the time.
  auto lines = msort_test::pooled_lines(3000, 3000, 12, 0, 3, 7);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& a = lines[i];
    const std::string& b = lines[i + 1];
    ASSERT_EQ(sign(msort::compare_keyed(msort::prefix_key(a), a, msort::prefix_key(b), b)),
              sign(msort::compare_lines(a, b)))
        << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
    // Ties compare_lines to an order computed elsewhere; the check above would also pass if both
    // comparisons were wrong in the same way.
    ASSERT_EQ(msort::compare_lines(a, b) < 0, msort_test::reference_less(a, b));
  }
}

}  // namespace
