// fuzz/kcmd_parse_fuzz.cc: drives the interpreter's command line parser
// with arbitrary bytes and checks what every parse promises: no empty word
// or name, no blank or redirection sign inside one, every non-blank byte
// of the line accounted for in a word, a name or a sign, and a line without
// a syntax error written out again in a plain form (words, then each
// redirection as blank, sign, name) parses to the same words and
// redirections.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "kcmd/parse.h"

namespace {

using fuzz::require;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_sign(char c) { return c == '<' || c == '>'; }

void check_piece(std::string_view piece) {
  require(!piece.empty(), "no empty word or name");
  for (char c : piece) require(!is_blank(c) && !is_sign(c), "no blank or sign inside a word or name");
}

const char* sign_of(kcmd::Redirection::Kind kind) {
  switch (kind) {
    case kcmd::Redirection::Kind::input:
      return "<";
    case kcmd::Redirection::Kind::output:
      return ">";
    case kcmd::Redirection::Kind::append:
      return ">>";
  }
  return "";
}

std::string plain_form(const kcmd::ParsedLine& parsed) {
  std::string line;
  for (const std::string& w : parsed.words) line += w + " ";
  for (const kcmd::Redirection& r : parsed.redirections) line += std::string(" ") + sign_of(r.kind) + r.name;
  return line;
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
  require(pieces == other, "every byte but blanks and signs is in a word or a name");
  if (parsed.syntax_error) return 0;
  kcmd::ParsedLine again = kcmd::parse_command_line(plain_form(parsed));
  require(!again.syntax_error, "the plain form has no syntax error");
  require(again.words == parsed.words, "the plain form has the same words");
  require(again.redirections == parsed.redirections, "the plain form has the same redirections");
  return 0;
}
