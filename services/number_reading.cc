// services/number_reading.cc: parse_number, the number at the start of a
// text (the keep limit on the command line, the counts of the count file).

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "services/ending.h"
#include "messages/codes.h"
#include "services/numbers.h"
#include "services/statement_check.h"

namespace services {
namespace {

using messages::code::kOverflow;
using messages::code::kTypeMismatch;

constexpr std::size_t kWindow = 255;       // characters that take part
constexpr int kSignificandDigits = 18;     // digits kept, the rest truncated
constexpr int kExponentLimit = 32767;      // larger exponents count as this
constexpr std::uint64_t kWordLimit = 1ull << 32;  // radix values and whole numbers stay below

// The characters of the part of a text that takes part; past its end it
// reads NUL, which fits nowhere in a number, just like a NUL byte in it.
class Scanner {
 public:
  explicit Scanner(std::string_view window) : window_(window) {}
  char peek() const { return next_ < window_.size() ? window_[next_] : '\0'; }
  void advance() { ++next_; }
  // Takes a plus or minus sign if one is next; true for a minus.
  bool take_sign() {
    char c = peek();
    if (c != '+' && c != '-') return false;
    advance();
    return c == '-';
  }
  // Inside a decimal number blanks, tabs, CR and LF are ignored.
  void skip_ignored() {
    for (char c = peek(); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = peek()) advance();
  }

 private:
  std::string_view window_;
  std::size_t next_ = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where a failed reading goes: the report at the caller's call site, or,
// for a reading that only asks, the first code it would have ended with.
struct Reading {
  const CallSite* site;
  Code failure = 0;
  void fail(Code code) {
    if (site) fatal_error(code, *site);
    if (failure == 0) failure = code;
  }
};

// The value of c as a digit of base 8 or 16, or -1.
int digit_value(char c, unsigned base) {
  int value = -1;
  if (is_digit(c)) value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// What a decimal number has shown of itself. Its value is
// significand * 10^(scale + exponent).
struct Decimal {
  bool negative = false;
  bool any_digit = false;
  bool point = false;
  bool exponent_letter = false;
  std::uint64_t significand = 0;
  int kept = 0;    // significant digits in the significand
  int scale = 0;   // from the digits after the point and those dropped before it
  int exponent = 0;
  std::uint64_t whole = 0;  // the digits before the point as written, kept at most kWordLimit
};

void add_mantissa_digit(Decimal& d, int digit) {
  d.any_digit = true;
  if (!d.point) d.whole = std::min(d.whole * 10 + static_cast<std::uint64_t>(digit), kWordLimit);
  if (d.significand == 0 && digit == 0) {  // a leading zero only places the point
    if (d.point) --d.scale;
    return;
  }
  if (d.kept < kSignificandDigits) {
    d.significand = d.significand * 10 + static_cast<std::uint64_t>(digit);
    ++d.kept;
    if (d.point) --d.scale;
  } else if (!d.point) {
    ++d.scale;  // dropped, but it still raises the magnitude
  }
}

void scan_mantissa(Scanner& in, Decimal& d) {
  for (;;) {
    in.skip_ignored();
    char c = in.peek();
    if (is_digit(c)) add_mantissa_digit(d, c - '0');
    else if (c == '.' && !d.point) d.point = true;
    else return;
    in.advance();
  }
}

// After the letter E or D: a sign and digits, both optional.
void scan_exponent(Scanner& in, Decimal& d) {
  d.exponent_letter = true;
  in.skip_ignored();
  bool negative = in.take_sign();
  int magnitude = 0;
  for (;;) {
    in.skip_ignored();
    char c = in.peek();
    if (!is_digit(c)) break;
    magnitude = std::min(magnitude * 10 + (c - '0'), kExponentLimit);
    in.advance();
  }
  d.exponent = negative ? -magnitude : magnitude;
}

bool is_exponent_letter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

Decimal scan_decimal(Scanner& in) {
  Decimal d;
  in.skip_ignored();
  d.negative = in.take_sign();
  scan_mantissa(in, d);
  if (is_exponent_letter(in.peek())) {
    in.advance();
    scan_exponent(in, d);
  }
  in.skip_ignored();
  return d;
}

// significand * 10^power rounded to the nearest double; infinity when that
// overflows, 0 when it is too small even for a denormal.
double scaled(std::uint64_t significand, int power) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr int kExactPowers = 22;
  if (significand <= (1ull << 53) && power >= -kExactPowers && power <= kExactPowers) {
    // Both operands are exact doubles, so the one rounding of the product
    // or quotient is the correct one.
    double s = static_cast<double>(significand);
    std::size_t index = static_cast<std::size_t>(power < 0 ? -power : power);
    return power < 0 ? s / kPowersOfTen[index] : s * kPowersOfTen[index];
  }
  // "<significand>e<power>": at most 20 digits, the letter, a sign and 6
  // digits.
  char buffer[32];
  char* exponent = std::to_chars(buffer, buffer + 20, significand).ptr;
  exponent[0] = 'e';
  char* end = std::to_chars(exponent + 1, buffer + sizeof buffer, power).ptr;
  double value = 0;
  if (std::from_chars(buffer, end, value).ec == std::errc::result_out_of_range)
    return power > 0 ? HUGE_VAL : 0.0;
  return value;
}

double decimal_value(const Decimal& d, Reading& reading) {
  if (d.significand == 0) return 0.0;  // no digit, or only zeros: always +0
  double magnitude = scaled(d.significand, d.scale + d.exponent);
  if (!(magnitude < DBL_MAX)) {
    reading.fail(kOverflow);
    return 0.0;
  }
  if (magnitude == 0) return 0.0;  // too small even for a denormal: +0, whatever the sign
  return d.negative ? -magnitude : magnitude;
}

bool within(std::int64_t value, std::int64_t low, std::int64_t high) { return value >= low && value <= high; }

// Ranges the type marks % and & require.
constexpr std::int64_t kShortLow = -32768, kShortHigh = 32767;
constexpr std::int64_t kLongLow = -(1ll << 31), kLongHigh = (1ll << 31) - 1;

void check_decimal_mark(const Decimal& d, char mark, Reading& reading) {
  if (mark != '%' && mark != '&') return;
  bool whole = d.any_digit && !d.point && !d.exponent_letter && d.whole < kWordLimit;
  std::int64_t written = static_cast<std::int64_t>(d.whole);
  if (d.negative) written = -written;
  bool fits = mark == '%' ? within(written, kShortLow, kShortHigh) : within(written, kLongLow, kLongHigh);
  if (!whole || !fits) reading.fail(kTypeMismatch);
}

double read_decimal(std::string_view window, Reading& reading) {
  Scanner in(window);
  Decimal d = scan_decimal(in);
  double value = decimal_value(d, reading);
  if (reading.failure != 0) return 0.0;
  check_decimal_mark(d, in.peek(), reading);
  return value;
}

// The radix readings: without a minus sign, 2^31 and above as a 32-bit
// two's-complement value, 32768 to 65535 as a 16-bit one unless an & type
// mark asks for the long reading.
std::int64_t radix_reading(bool negative, std::uint64_t digits, bool long_mark) {
  std::int64_t value = static_cast<std::int64_t>(digits);
  if (negative) return -value;
  if (digits >= (1ull << 31)) return value - static_cast<std::int64_t>(kWordLimit);
  if (digits >= 32768 && digits <= 65535 && !long_mark) return value - 65536;
  return value;
}

// after: the text after the ampersand.
double read_radix(std::string_view after, Reading& reading) {
  unsigned base = 8;
  std::size_t prefix = 0;
  char letter = after.empty() ? '\0' : after.front();
  if (letter == 'H' || letter == 'h') {
    base = 16;
    prefix = 1;
  } else if (letter == 'O' || letter == 'o') {
    prefix = 1;
  }
  Scanner in(after.substr(prefix, kWindow));
  bool negative = in.take_sign();
  std::uint64_t digits = 0;
  for (int digit = digit_value(in.peek(), base); digit >= 0; digit = digit_value(in.peek(), base)) {
    std::uint64_t next = digits * base + static_cast<std::uint64_t>(digit);
    if (next >= kWordLimit) break;  // the number ends at the digit that would overflow
    digits = next;
    in.advance();
  }
  char mark = in.peek();
  std::int64_t value = radix_reading(negative, digits, mark == '&');
  std::int64_t written = negative ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits);
  if ((mark == '%' && !within(value, kShortLow, kShortHigh)) || (mark == '&' && !within(written, kLongLow, kLongHigh)))
    reading.fail(kTypeMismatch);
  return static_cast<double>(value);
}

double read_number(std::string_view text, Reading& reading) {
  std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return 0.0;
  text.remove_prefix(start);
  // Bare digits, as in a count, are the whole number they spell; seven or
  // fewer are exact in every reading.
  if (text.size() <= 7 && std::all_of(text.begin(), text.end(), is_digit)) {
    double value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
  }
  if (text.front() == '&') return read_radix(text.substr(1), reading);
  return read_decimal(text.substr(0, kWindow), reading);
}

}  // namespace

double parse_number(std::string_view text, CallSite site) {
  service_check(site);
  Reading reading{&site};
  return read_number(text, reading);
}

int parse_number_failure(std::string_view text, double& value) {
  Reading reading{nullptr};
  value = read_number(text, reading);
  return reading.failure;
}

}  // namespace services
