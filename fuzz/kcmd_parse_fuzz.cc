// fuzz/kcmd_parse_fuzz.cc: drives the interpreter's command line parser
// with arbitrary bytes and checks what every parse promises: no empty word
// or name, no blank or redirection sign inside one, and every non-blank byte
// of the line accounted for in a word, a name or a sign.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kcmd/parse.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_sign(char c) { return c == '<' || c == '>'; }

void check_piece(std::string_view piece) {
  if (piece.empty()) std::abort();
  for (char c : piece)
    if (is_blank(c) || is_sign(c)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  kcmd::ParsedLine parsed = kcmd::parse_command_line(line);
  std::size_t pieces = 0;
  for (const std::string& w : parsed.words) {
    check_piece(w);
    pieces += w.size();
  }
  for (const kcmd::Redirection& r : parsed.redirections) {
    check_piece(r.name);
    pieces += r.name.size();
  }
  std::size_t other = 0;
  for (char c : line)
    if (!is_blank(c) && !is_sign(c)) ++other;
  if (pieces != other) std::abort();
  return 0;
}
