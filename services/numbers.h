// services/numbers.h: the tool's numbers, reading them from texts and
// writing them as texts.
//
// The numbers the tool computes with (keep limit, positions, a count read
// from a count line's text) are Numbers, IEEE 754 single-precision values.
// Texts are read as double precision by parse_number and become Numbers
// through store_number; number_text writes a Number with a sign position and
// at most seven significant digits, and the count file relies on the two
// agreeing: every whole number up to 9999999 written by number_text reads
// back unchanged. The counts of entries themselves are exact whole numbers
// (std::int64_t): whole_number_text writes one by the same rule, so that
// below ten million it gives number_text's bytes and above it the exact
// count rounded to seven digits.
//
// All of these are pure: no state between calls. They rely on the default
// floating-point rounding mode, to nearest, which the program never changes.
// Failures end the run through fatal_error with the caller's call site:
//   code 6  parse_number of a magnitude of the largest finite double or more;
//           store_number of a value too large for single precision;
//           round_to_whole with a result outside -32768 to 32767;
//   code 13 parse_number with a type mark % or & that the number does not
//           meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/call_site.h"
#include "services/text.h"

namespace services {

using Number = float;

// x rounded to the nearest whole number, ties to even (2.5 gives 2, 3.5
// gives 4). A result outside -32768 to 32767, and a NaN, is code 6.
int round_to_whole(Number x, CallSite site = CallSite::current());

// The number at the start of text, as double precision; 0 when the text
// does not begin with one. The rules, in short:
// - blanks, tabs and line feeds at the start are skipped; from there at most
//   255 characters take part (for a radix number: from after its prefix);
// - a decimal number: sign, digits with at most one point, an exponent
//   after E or D (either case); blanks, tabs, CR and LF anywhere inside it
//   are ignored ("1 2" is 12); leading zeros do not count, the first 18
//   further digits form the significand and the rest are dropped (digits
//   before the point still raise the magnitude); an exponent beyond 32767 in
//   magnitude counts as 32767; the value is the significand times the power
//   of ten rounded to the nearest double, and zero is always +0;
// - a radix number: & then H (hexadecimal) or O (octal), or & alone
//   (octal), a sign, the digits, nothing skipped; at most 32 bits of value
//   (the number ends at a digit that would exceed them); without a minus
//   sign, 2^31 and more reads as a 32-bit two's-complement value, and
//   32768 to 65535 as a 16-bit one unless an & type mark follows;
// - a type mark right after the number (after blanks, for a decimal one):
//   ! and # change nothing; % requires a whole number (digits only, or a
//   radix number) within -32768..32767, & one within the signed 32-bit
//   range as written; otherwise code 13.
// A magnitude of the largest finite double or more is code 6; a value too
// small for double precision becomes a denormal or 0.
double parse_number(std::string_view text, CallSite site = CallSite::current());

// parse_number without the report, for a reading that only asks: the code
// parse_number would end the run with (6 or 13), 0 when it would not, and
// the number in value (0 after a failure).
int parse_number_failure(std::string_view text, double& value);

// value as a Number: rounded to nearest, ties to even. A magnitude that
// rounds above the largest finite single-precision value (and a NaN) is
// code 6; magnitudes too small become a denormal or 0.
Number store_number(double value, CallSite site = CallSite::current());
// Whether store_number takes value without the report.
bool fits_number(double value);

// The text of x: the sign position (a minus sign for a negative x, else a
// blank), then the digits. The exact value of |x| is rounded to 16
// significant digits half up, that to 7 half up, trailing zeros dropped;
// giving digits d1..dn and an exponent e with |x| = d1..dn * 10^e. Plain
// form when e >= -7 and n + e <= 7 (".5", "2.5", "100", ".0000001", no zero
// before the point), else exponent form ("1.234568E+07", "1E+20",
// "1.5E-07"). Zero, also negative zero, is " 0". No trailing blank. The
// text is at most 13 bytes, so it never allocates.
// Infinities and NaNs never reach it in this program; they are written as
// the sign position and "INF", and " NAN".
Text number_text(Number x);
// number_text(x) appended to out, without a text of its own.
void append_number_text(Text& out, Number x);
// trim_left(number_text(x)) appended to out: the text without the blank of
// the sign position, as a count line holds a count.
void append_own_number_text(Text& out, Number x);
// The same text written at out, which has room for 13 bytes; returns the
// end of what it wrote.
char* put_own_number_text(Number x, char* out);

// The text of the whole number n as number_text writes a number, from n's
// exact digits: the same text as number_text of the Number n below ten
// million in magnitude; from there on n rounded to seven significant digits
// ("1.234568E+07" for 12345678, falling with n where a Number could not:
// "1.234568E+08" for 123456750, "1.234567E+08" for 123456749). For the
// counts, which are counted exactly.
Text whole_number_text(std::int64_t n);
// trim_left(whole_number_text(n)) appended to out.
void append_own_whole_text(Text& out, std::int64_t n);
// The same text written at out, which has room for 13 bytes; returns the
// end of what it wrote.
char* put_own_whole_text(std::int64_t n, char* out);

// The number field of x, number_text(x) followed by one blank, written in
// field when x is whole and below ten million in magnitude (the sign
// position, at most seven digits, the blank), as the console prints a count
// (services::console::print_number); empty for any other number.
inline constexpr std::size_t kPlainFieldBytes = 9;
std::string_view put_plain_number_field(Number x, char (&field)[kPlainFieldBytes]);

}  // namespace services
