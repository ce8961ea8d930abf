// fuzz/number_round_trip_fuzz.cc: number_text read back with parse_number,
// for any float.
//
// Every four input bytes are the bits of one float (non-finite ones are
// skipped); each also gives the whole number (bits mod 10^7). For each x:
// - trim_left(number_text(x)) reads back, with parse_number, as exactly the
//   value of the seven-digit rounding of x: the exact decimal value of x
//   (from the C library, not from the code under test) rounded half up to
//   16 significant digits and that to 7;
// - that value lies within half a unit of the seventh digit of x, and stored
//   as a Number it neither overflows nor differs from the float nearest to
//   it;
// - whole numbers up to 9999999 come back exactly, as the count file needs.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "services/conversions.h"

namespace {

using fuzz::ending_code_of;
using fuzz::require;

// Rounds the digit string half up to at most keep digits; returns the
// number of places the point moved (1 when a carry ran through all digits).
int round_digits_half_up(std::string& digits, std::size_t keep) {
  if (digits.size() <= keep) return 0;
  bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (!up) return 0;
  for (std::size_t i = keep; i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return 0;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
  digits.pop_back();
  return 1;
}

// The value of the seven-digit rounding of |x| (x finite, not zero) as the
// C library reads it: "0.<digits>E<exponent>".
double seven_digit_value(float x) {
  // A float's exact decimal value has at most 112 significant digits; glibc
  // prints it exactly, padded with zeros.
  char exact[160];
  int length = std::snprintf(exact, sizeof exact, "%.120e", static_cast<double>(std::fabs(x)));
  require(length > 0 && static_cast<std::size_t>(length) < sizeof exact, "exact digits printed");
  std::string digits(1, exact[0]);
  const char* fraction_end = std::strchr(exact, 'e');
  require(fraction_end != nullptr, "an exponent printed");
  digits.append(exact + 2, static_cast<std::size_t>(fraction_end - (exact + 2)));
  int exponent = std::atoi(fraction_end + 1) + 1;  // the point before the first digit
  exponent += round_digits_half_up(digits, 16);
  exponent += round_digits_half_up(digits, 7);
  std::string text = "0." + digits + "E" + std::to_string(exponent);
  return std::strtod(text.c_str(), nullptr);
}

void check_round_trip(float x) {
  services::Text text = services::trim_left(services::number_text(x));
  double back = 0;
  require(!ending_code_of([&] { back = services::parse_number(text); }), "number_text reads back");
  double exact = x;
  if (x == 0) {
    require(back == 0, "zero reads back as zero");
    return;
  }
  double expected = std::copysign(seven_digit_value(x), exact);
  require(back == expected, "number_text reads back as the seven-digit rounding of x");
  require(std::fabs(back - exact) <= 5.0000001e-7 * std::fabs(exact), "within half a unit of the seventh digit");
  services::Number stored = 0;
  require(!ending_code_of([&] { stored = services::store_number(back); }), "the read-back value stores");
  require(stored == static_cast<float>(back), "stored as the float nearest to the read-back value");
  if (exact == std::trunc(exact) && std::fabs(exact) <= 9999999) require(stored == x, "whole counts come back exactly");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at + 4 <= size; at += 4) {
    std::uint32_t bits;
    std::memcpy(&bits, data + at, sizeof bits);
    auto x = std::bit_cast<float>(bits);
    if (std::isfinite(x)) check_round_trip(x);
    check_round_trip(static_cast<float>(bits % 10000000));
  }
  return 0;
}
