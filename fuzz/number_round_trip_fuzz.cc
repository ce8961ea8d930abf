// fuzz/number_round_trip_fuzz.cc: number_text read back with parse_number,
// for any float.
//
// Every four input bytes are the bits of one float (non-finite ones are
// skipped); each also gives the whole number (bits mod 10^7). For each x:
// - number_text(x) is the text that the writing rules give for the
//   seven-digit rounding of x, byte for byte (sign position, plain or
//   exponent form);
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

// The seven-digit rounding of |x| (x finite, not zero): the digits d1..dn
// (n from 1 to 7, no trailing zero) and the place of the point before d1,
// so |x| is about 0.d1...dn times ten to the power point.
struct Rounded {
  std::string digits;
  int point = 0;
};

Rounded seven_digits(float x) {
  // A float's exact decimal value has at most 112 significant digits; glibc
  // prints it exactly, padded with zeros.
  char exact[160];
  int length = std::snprintf(exact, sizeof exact, "%.120e", static_cast<double>(std::fabs(x)));
  require(length > 0 && static_cast<std::size_t>(length) < sizeof exact, "exact digits printed");
  Rounded r;
  r.digits.assign(1, exact[0]);
  const char* fraction_end = std::strchr(exact, 'e');
  require(fraction_end != nullptr, "an exponent printed");
  r.digits.append(exact + 2, static_cast<std::size_t>(fraction_end - (exact + 2)));
  r.point = std::atoi(fraction_end + 1) + 1;
  r.point += round_digits_half_up(r.digits, 16);
  r.point += round_digits_half_up(r.digits, 7);
  while (r.digits.size() > 1 && r.digits.back() == '0') r.digits.pop_back();
  return r;
}

// The value of the rounding as the C library reads it.
double value_of(const Rounded& r) {
  std::string text = "0." + r.digits + "E" + std::to_string(r.point);
  return std::strtod(text.c_str(), nullptr);
}

// The text of x by the rules: with the magnitude d1...dn times ten to the
// power e, the plain form when e >= -7 and n + e <= 7 (a point and zeros in
// front for n + e <= 0, a point among the digits, or zeros after them),
// else d1, a point and d2...dn when n > 1, E, the sign and two digits of
// e + n - 1.
std::string reference_text(float x) {
  if (x == 0) return " 0";
  Rounded r = seven_digits(x);
  const int n = static_cast<int>(r.digits.size());
  const int e = r.point - n;
  std::string text = x < 0 ? "-" : " ";
  if (e >= -7 && n + e <= 7) {
    if (n + e <= 0) {
      // Appended piece by piece: g++ 12 at -O3 reports a false -Wrestrict
      // for a string built as "." + std::string(...).
      text += '.';
      text.append(static_cast<std::size_t>(-(n + e)), '0');
      text += r.digits;
    } else if (e < 0) {
      text.append(r.digits, 0, static_cast<std::size_t>(n + e));
      text += '.';
      text.append(r.digits, static_cast<std::size_t>(n + e));
    } else {
      text += r.digits + std::string(static_cast<std::size_t>(e), '0');
    }
    return text;
  }
  text += r.digits[0];
  if (n > 1) {
    text += '.';
    text.append(r.digits, 1);
  }
  int k = e + n - 1;
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%c%02d", k < 0 ? '-' : '+', k < 0 ? -k : k);
  return text + exponent;
}

void check_round_trip(float x) {
  services::Text full = services::number_text(x);
  require(full == reference_text(x), "number_text writes the text the rules give");
  services::Text text = services::trim_left(full);
  double back = 0;
  require(!ending_code_of([&] { back = services::parse_number(text); }), "number_text reads back");
  double exact = x;
  if (x == 0) {
    require(back == 0, "zero reads back as zero");
    return;
  }
  double expected = std::copysign(value_of(seven_digits(x)), exact);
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
