// fuzz/kcmd_parse_fuzz.cc: drives the interpreter's command line parser
// with arbitrary bytes and checks what every parse promises: no empty word
// or name, no blank or redirection sign inside one, every non-blank byte
// of the line accounted for in a word, a name or a sign, and a line without
// a syntax error written out again in a plain form (words, then each
// redirection as blank, sign, name) parses to the same words and
// redirections; and the whole parse equals that of a reference written
// here as a machine that takes one byte at a time.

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

// The reference: between pieces, in a word, after a sign (waiting for its
// name; a second '>' right after a first makes it an append), in a name.
kcmd::ParsedLine reference_parse(std::string_view line) {
  using Kind = kcmd::Redirection::Kind;
  enum class State { between, word, sign, name } state = State::between;
  kcmd::ParsedLine parsed;
  Kind kind = Kind::input;
  bool right_after_sign = false;
  std::string piece;
  auto finish = [&] {
    if (state == State::word) parsed.words.push_back(piece);
    if (state == State::name) parsed.redirections.push_back({kind, piece});
    if (state == State::sign) parsed.syntax_error = true;
    piece.clear();
    state = State::between;
  };
  for (char c : line) {
    if (is_blank(c)) {
      if (state == State::sign) right_after_sign = false;
      else finish();
    } else if (c == '>' && state == State::sign && kind == Kind::output && right_after_sign) {
      kind = Kind::append;
      right_after_sign = false;
    } else if (is_sign(c)) {
      finish();
      state = State::sign;
      kind = c == '<' ? Kind::input : Kind::output;
      right_after_sign = true;
    } else {
      if (state == State::between) state = State::word;
      if (state == State::sign) state = State::name;
      piece += c;
    }
  }
  finish();
  return parsed;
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
  kcmd::ParsedLine reference = reference_parse(line);
  require(parsed.words == reference.words && parsed.redirections == reference.redirections &&
              parsed.syntax_error == reference.syntax_error,
          "the parse is the reference's");
  if (parsed.syntax_error) return 0;
  kcmd::ParsedLine again = kcmd::parse_command_line(plain_form(parsed));
  require(!again.syntax_error, "the plain form has no syntax error");
  require(again.words == parsed.words, "the plain form has the same words");
  require(again.redirections == parsed.redirections, "the plain form has the same redirections");
  return 0;
}
