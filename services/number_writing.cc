// services/number_writing.cc: number_text, the text of a Number, and the
// number field the console prints.
//
// The digits come from the exact decimal value of the float, not from a
// formatted approximation: a float is m * 2^e with m below 2^24, which is
// the whole number m * 2^e for e >= 0 and (m * 5^-e) / 10^-e for e < 0. The
// whole number is built in a small fixed big number (base 10^9), so the text
// is exact and nothing is allocated on the way.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "services/numbers.h"

namespace services {
namespace {

// An unsigned whole number in base 10^9 limbs, least significant first. The
// largest one needed is 2^24 * 5^149 (112 digits) or 2^128 (39 digits).
class BigDecimal {
 public:
  explicit BigDecimal(std::uint32_t value) {
    limbs_[0] = static_cast<std::uint32_t>(value % kBase);
    limbs_[1] = static_cast<std::uint32_t>(value / kBase);
    used_ = limbs_[1] ? 2 : 1;
  }

  // this *= factor, factor at most 2^32.
  void multiply(std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < used_; ++i) {
      std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    while (carry) {
      limbs_[used_++] = static_cast<std::uint32_t>(carry % kBase);
      carry /= kBase;
    }
  }

  void multiply_by_power_of_two(int power) {
    for (; power > 0; power -= 32) multiply(1ull << std::min(power, 32));
  }

  void multiply_by_power_of_five(int power) {
    constexpr int kChunk = 13;  // 5^13 < 2^32
    for (; power > 0; power -= kChunk) {
      std::uint64_t factor = 1;
      for (int i = 0; i < std::min(power, kChunk); ++i) factor *= 5;
      multiply(factor);
    }
  }

  // The decimal digits, most significant first, without leading zeros;
  // returns how many were written to out.
  std::size_t digits(char* out) const {
    std::size_t n = 0;
    std::uint32_t top = limbs_[used_ - 1];
    char reversed[10];
    std::size_t r = 0;
    do {
      reversed[r++] = static_cast<char>('0' + top % 10);
      top /= 10;
    } while (top);
    while (r) out[n++] = reversed[--r];
    for (std::size_t i = used_ - 1; i-- > 0;) {
      std::uint32_t limb = limbs_[i];
      for (int k = 8; k >= 0; --k) {
        out[n + static_cast<std::size_t>(k)] = static_cast<char>('0' + limb % 10);
        limb /= 10;
      }
      n += 9;
    }
    return n;
  }

 private:
  static constexpr std::uint64_t kBase = 1000000000;
  std::array<std::uint32_t, 16> limbs_{};
  std::size_t used_ = 1;
};

// A decimal digit string d[0..count) and an exponent: the value is the
// digits, read as a whole number, times 10^exponent.
struct Digits {
  std::array<char, 128> d{};
  std::size_t count = 0;
  int exponent = 0;
};

// The exact decimal value of a finite, non-zero |x|.
Digits exact_digits(float x) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  std::uint32_t biased = (bits >> 23) & 0xFF;
  std::uint32_t m = bits & 0x7FFFFF;
  int e = -149;
  if (biased != 0) {
    m |= 1u << 23;
    e = static_cast<int>(biased) - 150;
  }
  int zeros = std::countr_zero(m);  // fewer factors to multiply in
  m >>= zeros;
  e += zeros;
  BigDecimal whole(m);
  Digits out;
  if (e >= 0) {
    whole.multiply_by_power_of_two(e);
  } else {
    whole.multiply_by_power_of_five(-e);
    out.exponent = e;
  }
  out.count = whole.digits(out.d.data());
  return out;
}

// Rounds to at most keep significant digits, half up on the decimal digits:
// a first dropped digit of 5 or more adds one to the last kept digit. When
// the carry runs through all of them the result is 1 one place higher.
void round_half_up(Digits& v, std::size_t keep) {
  if (v.count <= keep) return;
  bool up = v.d[keep] >= '5';
  v.exponent += static_cast<int>(v.count - keep);
  v.count = keep;
  if (!up) return;
  std::size_t i = keep;
  while (i > 0 && v.d[i - 1] == '9') v.d[--i] = '0';
  if (i > 0) {
    ++v.d[i - 1];
    return;
  }
  v.d[0] = '1';  // all nines: 10...0 is 1 with the exponent one higher
  v.count = 1;
  v.exponent += static_cast<int>(keep);
}

void drop_trailing_zeros(Digits& v) {
  while (v.count > 1 && v.d[v.count - 1] == '0') {
    --v.count;
    ++v.exponent;
  }
}

// d1..dn times 10^e in the plain form: the point placed among the digits,
// before them with zeros, or zeros appended.
void append_plain(Text& out, const Digits& v) {
  int n = static_cast<int>(v.count);
  int before_point = n + v.exponent;
  if (before_point <= 0) {
    out += '.';
    out.append(static_cast<std::size_t>(-before_point), '0');
    out.append(v.d.data(), v.count);
  } else if (before_point < n) {
    out.append(v.d.data(), static_cast<std::size_t>(before_point));
    out += '.';
    out.append(v.d.data() + before_point, static_cast<std::size_t>(n - before_point));
  } else {
    out.append(v.d.data(), v.count);
    out.append(static_cast<std::size_t>(v.exponent), '0');
  }
}

// d1[.d2..dn]E+kk with k = e + n - 1.
void append_exponent_form(Text& out, const Digits& v) {
  out += v.d[0];
  if (v.count > 1) {
    out += '.';
    out.append(v.d.data() + 1, v.count - 1);
  }
  int k = v.exponent + static_cast<int>(v.count) - 1;
  out += 'E';
  out += k < 0 ? '-' : '+';
  int magnitude = k < 0 ? -k : k;
  out += static_cast<char>('0' + magnitude / 10);
  out += static_cast<char>('0' + magnitude % 10);
}

bool plain_form_fits(const Digits& v) {
  return v.exponent >= -7 && static_cast<int>(v.count) + v.exponent <= 7;
}

// The digits of an exact value rounded as every number's text is, in the
// plain or the exponent form.
void append_rounded(Text& out, Digits v) {
  round_half_up(v, 16);
  round_half_up(v, 7);
  drop_trailing_zeros(v);
  if (plain_form_fits(v)) append_plain(out, v);
  else append_exponent_form(out, v);
}

// number_text(x) appended to out, for any x; without the sign position
// where it is a blank when `blank` is false.
[[gnu::noinline]] void append_any_text_of(Text& out, Number x, bool blank) {
  if (std::isnan(x)) {
    out += blank ? " NAN" : "NAN";
    return;
  }
  char sign = std::signbit(x) && x != 0 ? '-' : ' ';
  if (blank || sign != ' ') out += sign;
  if (std::isinf(x)) {
    out += "INF";
    return;
  }
  append_rounded(out, exact_digits(x));
}

// A whole number below ten million has at most seven digits, which both
// roundings keep, and is written plain: its digits as they are. The counts
// of a run are such numbers, and every decision writes two of them, so they
// are written straight from a small field, appended a byte at a time (a call
// of the general copy would cost more than these few bytes), and every
// other number is left to append_any_text_of.
// Whether x is whole and below ten million in magnitude, and its magnitude
// then in whole. Told from the bits, without a conversion: the fraction
// bits below the point are all 0 (a zero of either sign too).
bool plain_whole(Number x, std::uint32_t& whole) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(x) & 0x7FFFFFFFu;
  if (bits == 0) {
    whole = 0;
    return true;
  }
  int point = static_cast<int>(bits >> 23) - 127;  // the binary exponent
  std::uint32_t significand = (bits & 0x7FFFFFu) | 0x800000u;
  if (point < 0 || point > 23 || (significand & ((1u << (23 - point)) - 1)) != 0) return false;
  whole = significand >> (23 - point);
  return whole < 10000000u;
}

// The digits of whole written backwards, ending before `end`; returns the
// first.
char* plain_digits(std::uint32_t whole, char* end) {
  do {
    *--end = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  return end;
}

// The text of a plain whole x (its magnitude whole) written backwards,
// ending before `end`: the digits, and before them the sign position, '-'
// or, where blank is true, ' '; returns the first byte. At most 8 bytes.
char* plain_text(Number x, std::uint32_t whole, bool blank, char* end) {
  char* first = plain_digits(whole, end);
  if (x < 0) *--first = '-';
  else if (blank) *--first = ' ';
  return first;
}

void append_text_of(Text& out, Number x, bool blank) {
  std::uint32_t whole = 0;
  if (!plain_whole(x, whole)) {
    append_any_text_of(out, x, blank);
    return;
  }
  char field[8];  // the sign position and at most seven digits
  for (char* first = plain_text(x, whole, blank, field + sizeof field); first != field + sizeof field; ++first)
    out.push_back(*first);
}

}  // namespace

void append_number_text(Text& out, Number x) { append_text_of(out, x, true); }

void append_own_number_text(Text& out, Number x) { append_text_of(out, x, false); }

char* put_own_number_text(Number x, char* out) {
  std::uint32_t whole = 0;
  if (!plain_whole(x, whole)) {
    Text text;
    append_any_text_of(text, x, false);
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  char field[8];  // the sign position and at most seven digits
  char* first = plain_text(x, whole, false, field + sizeof field);
  const auto n = static_cast<std::size_t>(field + sizeof field - first);
  std::memcpy(out, first, n);
  return out + n;
}

namespace {

// The exact decimal digits of a whole number of magnitude `magnitude`.
Digits whole_digits(std::uint64_t magnitude) {
  Digits v;
  char reversed[20];
  std::size_t r = 0;
  do {
    reversed[r++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (r) v.d[v.count++] = reversed[--r];
  return v;
}

void append_whole_text_of(Text& out, std::int64_t n, bool blank) {
  if (n > -10000000 && n < 10000000) {
    append_text_of(out, static_cast<Number>(n), blank);  // exact as a Number
    return;
  }
  if (n < 0) out += '-';
  else if (blank) out += ' ';
  std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  append_rounded(out, whole_digits(magnitude));
}

}  // namespace

Text whole_number_text(std::int64_t n) {
  Text out;
  append_whole_text_of(out, n, true);
  return out;
}

void append_own_whole_text(Text& out, std::int64_t n) { append_whole_text_of(out, n, false); }

char* put_own_whole_text(std::int64_t n, char* out) {
  if (n > -10000000 && n < 10000000) return put_own_number_text(static_cast<Number>(n), out);
  Text text;
  append_whole_text_of(text, n, false);
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

Text number_text(Number x) {
  Text out;
  append_number_text(out, x);
  return out;
}

std::string_view put_plain_number_field(Number x, char (&field)[kPlainFieldBytes]) {
  std::uint32_t whole = 0;
  if (!plain_whole(x, whole)) return {};
  char* end = field + kPlainFieldBytes - 1;
  *end = ' ';
  const char* first = plain_text(x, whole, true, end);
  return std::string_view(first, static_cast<std::size_t>(field + kPlainFieldBytes - first));
}

}  // namespace services
