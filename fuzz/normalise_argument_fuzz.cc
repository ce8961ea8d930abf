// fuzz/normalise_argument_fuzz.cc: the argument text from any command
// tail, and the keep limit read from it.
//
// Properties: normalise_argument never ends the run; its result is no
// longer than the tail, has no blank at either end, no CR, no NUL and no
// capital A to Z, is the tail's bytes (from the first non-blank, lowered)
// and is left unchanged by a second pass. Reading it as the keep limit ends
// the run, if at all, only with 6 or 13.

#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "services/conversions.h"

namespace {

using fuzz::ending_code_of;
using fuzz::require;

bool has_capital(std::string_view text) {
  for (char c : text)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view tail(reinterpret_cast<const char*>(data), size);
  services::Text argument;
  require(!ending_code_of([&] { argument = services::normalise_argument(tail); }), "normalise_argument never fails");
  require(argument.size() <= tail.size(), "no longer than the tail");
  require(argument.empty() || (argument.front() != ' ' && argument.back() != ' '), "trimmed of blanks");
  require(argument.find_first_of(std::string_view("\r\0", 2)) == services::Text::npos, "cut at CR or NUL");
  require(!has_capital(argument), "lower case");
  if (!argument.empty()) {
    std::size_t start = tail.find_first_not_of(' ');
    require(services::to_lower(tail.substr(start, argument.size())) == argument, "the tail's own bytes");
  }
  require(services::normalise_argument(argument) == argument, "a second pass changes nothing");
  if (auto code = ending_code_of([&] { (void)services::store_number(services::parse_number(argument)); }))
    require(*code == 6 || *code == 13, "the keep limit ends the run only with 6 or 13");
  return 0;
}
