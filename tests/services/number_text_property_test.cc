// number_text against an independent computation of the same rule, over a
// large seeded sample of single-precision values of every magnitude, and
// the round trip of every count the count file can hold in plain form.
//
// The reference below expands the float exactly with a base-10 digit vector
// (from frexp, not from the bit pattern), rounds with whole-number
// arithmetic on 16 and then 7 digits, and formats with snprintf.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "services/numbers.h"
#include "services/text_ops.h"

namespace {

// A whole number as decimal digits, least significant first.
class DigitVector {
 public:
  explicit DigitVector(std::uint64_t value) {
    do {
      digits_.push_back(static_cast<std::uint8_t>(value % 10));
      value /= 10;
    } while (value);
  }
  void multiply(std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (std::uint8_t& d : digits_) {
      std::uint64_t t = d * factor + carry;
      d = static_cast<std::uint8_t>(t % 10);
      carry = t / 10;
    }
    for (; carry; carry /= 10) digits_.push_back(static_cast<std::uint8_t>(carry % 10));
  }
  std::string most_significant_first() const {
    std::string s;
    for (auto it = digits_.rbegin(); it != digits_.rend(); ++it) s += static_cast<char>('0' + *it);
    return s;
  }

 private:
  std::vector<std::uint8_t> digits_;
};

// |x| = digits * 10^exponent, exactly.
struct ExactDecimal {
  std::string digits;
  int exponent = 0;
};

ExactDecimal exact_decimal(float x) {
  int binary_exponent = 0;
  double fraction = std::frexp(std::fabs(static_cast<double>(x)), &binary_exponent);
  auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 24));  // every float has at most 24 bits
  int e = binary_exponent - 24;
  DigitVector v(m);
  ExactDecimal out;
  if (e >= 0) {
    for (int left = e; left > 0; left -= 20) v.multiply(std::uint64_t{1} << std::min(left, 20));
  } else {
    // m * 2^e = m * 5^-e / 10^-e
    out.exponent = e;
    for (int left = -e; left > 0; left -= 10) {
      std::uint64_t factor = 1;
      for (int i = 0; i < std::min(left, 10); ++i) factor *= 5;
      v.multiply(factor);
    }
  }
  out.digits = v.most_significant_first();
  return out;
}

std::uint64_t whole(const std::string& digits) { return std::stoull(digits); }

std::string reference_text(float x) {
  if (x == 0) return " 0";
  ExactDecimal v = exact_decimal(x);
  // 16 significant digits, half up.
  std::uint64_t r16 = 0;
  int e16 = 0;
  int length = static_cast<int>(v.digits.size());
  if (length <= 16) {
    r16 = whole(v.digits);
    for (int i = length; i < 16; ++i) r16 *= 10;
    e16 = v.exponent - (16 - length);
  } else {
    r16 = whole(v.digits.substr(0, 16)) + (v.digits[16] >= '5' ? 1 : 0);
    e16 = v.exponent + length - 16;
  }
  if (r16 == 10000000000000000ull) {
    r16 /= 10;
    ++e16;
  }
  // Then 7, half up on those 16.
  std::uint64_t r7 = (r16 + 500000000ull) / 1000000000ull;
  int e = e16 + 9;
  if (r7 == 10000000ull) {
    r7 /= 10;
    ++e;
  }
  while (r7 % 10 == 0) {
    r7 /= 10;
    ++e;
  }
  std::string d = std::to_string(r7);
  int n = static_cast<int>(d.size());
  std::string sign = x < 0 ? "-" : " ";
  if (e >= -7 && n + e <= 7) {
    int point = n + e;  // digits before the decimal point
    if (point <= 0) return sign + "." + std::string(static_cast<std::size_t>(-point), '0') + d;
    if (point < n) return sign + d.substr(0, static_cast<std::size_t>(point)) + "." + d.substr(static_cast<std::size_t>(point));
    return sign + d + std::string(static_cast<std::size_t>(e), '0');
  }
  int k = e + n - 1;
  std::string mantissa = n > 1 ? d.substr(0, 1) + "." + d.substr(1) : d;
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%02d", k < 0 ? '-' : '+', std::abs(k));
  return sign + mantissa + tail;
}

TEST(NumberTextReference, AgreesOnKnownValues) {
  // The reference itself, on the worked examples.
  EXPECT_EQ(reference_text(12345678), " 1.234568E+07");
  EXPECT_EQ(reference_text(0.00000015f), " 1.5E-07");
  EXPECT_EQ(reference_text(0.0015f), " .0015");
  EXPECT_EQ(reference_text(-0.5f), "-.5");
  EXPECT_EQ(reference_text(99999997952.0f), " 1E+11");
  EXPECT_EQ(reference_text(12345665), " 1.234567E+07");
}

void expect_agrees(float x, int& failures) {
  std::string expected = reference_text(x);
  std::string got = services::number_text(x);
  if (got == expected) return;
  if (++failures <= 20) ADD_FAILURE() << std::hexfloat << x << ": number_text '" << got << "', reference '" << expected << "'";
}

TEST(NumberTextProperty, AgreesWithExactReferenceOnRandomBitPatterns) {
  std::mt19937 random(20060922);
  std::uniform_int_distribution<std::uint32_t> bits;
  int failures = 0;
  for (int i = 0; i < 300000; ++i) {
    float x = std::bit_cast<float>(bits(random));
    if (!std::isfinite(x)) continue;
    expect_agrees(x, failures);
  }
  EXPECT_EQ(failures, 0);
}

// Floats next to a tie of the seven-digit rounding (d1..d7 followed by 5),
// at every decimal magnitude a float reaches: where half up, the two
// roundings and the carry show.
TEST(NumberTextProperty, AgreesWithExactReferenceNextToSevenDigitTies) {
  std::mt19937 random(1006);
  std::uniform_int_distribution<int> seven_digits(1000000, 9999999);
  std::uniform_int_distribution<int> power(-52, 30);  // 9.9999995E+37 and down to denormals
  int failures = 0;
  for (int i = 0; i < 100000; ++i) {
    std::string tie = std::to_string(seven_digits(random)) + "5e" + std::to_string(power(random));
    float x = std::strtof(tie.c_str(), nullptr);
    for (float y : {x, std::nextafter(x, 0.0f), std::nextafter(x, INFINITY), -x})
      if (std::isfinite(y)) expect_agrees(y, failures);
  }
  // Whole numbers up to 2^24 are exact floats, so ties are met exactly there.
  for (std::uint32_t v = 10000005; v < (1u << 24); v += 10) expect_agrees(static_cast<float>(v), failures);
  EXPECT_EQ(failures, 0);
}

TEST(NumberTextRoundTrip, EveryCountUpToSevenDigitsReadsBackUnchanged) {
  int failures = 0;
  for (std::int32_t count = 0; count <= 9999999; ++count) {
    auto x = static_cast<float>(count);
    services::Text written = services::trim_left(services::number_text(x));
    double read = services::parse_number(written);
    if (read == count && services::store_number(read) == x) continue;
    if (++failures <= 20) ADD_FAILURE() << count << " written as '" << written << "' reads back as " << read;
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
