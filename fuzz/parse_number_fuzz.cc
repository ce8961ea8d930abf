// fuzz/parse_number_fuzz.cc: parse_number, store_number and number_text
// together, on any bytes.
//
// Properties: parse_number either gives a finite value below the largest
// double (zero always +0) or ends the run with 6 or 13; store_number ends
// only with 6 and only beyond single precision; number_text gives at most
// 13 bytes with the right sign position and no blank after it, and that
// text reads back within the seven-digit rounding (whole numbers of up to
// seven digits exactly) and stores without overflow. parse_number_failure
// and fits_number, which only ask, agree with them on every input.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "services/numbers.h"

namespace {

using fuzz::ending_code_of;
using fuzz::require;

void check_number_text(services::Number x) {
  services::Text text = services::number_text(x);
  require(!text.empty() && text.size() <= 13, "number_text has 1 to 13 bytes");
  require(text[0] == (x < 0 ? '-' : ' '), "number_text starts with the sign position");
  require(text.find(' ', 1) == services::Text::npos, "no blank after the sign position");
  double back = 0;
  require(!ending_code_of([&] { back = services::parse_number(text); }), "number_text reads back");
  double x_value = x;
  require(std::fabs(back - x_value) <= 5.00001e-7 * std::fabs(x_value), "read back within seven digits");
  if (x_value == std::trunc(x_value) && std::fabs(x_value) <= 9999999) require(back == x_value, "whole counts read back exactly");
  require(!ending_code_of([&] { (void)services::store_number(back); }), "the read-back value stores");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  double value = 0;
  // The reading that only asks tells the same code, or the same value.
  double asked = 0;
  int asked_code = services::parse_number_failure(text, asked);
  if (auto code = ending_code_of([&] { value = services::parse_number(text); })) {
    require(*code == 6 || *code == 13, "parse_number ends the run only with 6 or 13");
    require(asked_code == *code, "parse_number_failure tells the code parse_number ends the run with");
    return 0;
  }
  require(asked_code == 0 && std::memcmp(&asked, &value, sizeof value) == 0,
          "parse_number_failure gives parse_number's value");
  require(std::isfinite(value) && std::fabs(value) < DBL_MAX, "parse_number stays below the largest double");
  require(!(value == 0 && std::signbit(value)), "zero is +0");
  services::Number x = 0;
  if (auto code = ending_code_of([&] { x = services::store_number(value); })) {
    require(*code == 6 && std::fabs(value) > FLT_MAX, "store_number ends only beyond single precision");
    require(!services::fits_number(value), "fits_number tells where store_number ends the run");
    return 0;
  }
  require(services::fits_number(value), "fits_number takes what store_number takes");
  require(std::isfinite(x), "a stored number is finite");
  check_number_text(x);
  return 0;
}
