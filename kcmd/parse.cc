// kcmd/parse.cc: parse_command_line.

#include "kcmd/parse.h"

namespace kcmd {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_sign(char c) { return c == '<' || c == '>'; }

// Skips blanks from pos; returns the new position.
std::size_t skip_blanks(std::string_view line, std::size_t pos) {
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  return pos;
}

// The word or name that starts at pos: up to a blank, a sign or the end.
std::string_view take_word(std::string_view line, std::size_t pos) {
  std::size_t end = pos;
  while (end < line.size() && !is_blank(line[end]) && !is_sign(line[end])) ++end;
  return line.substr(pos, end - pos);
}

// The sign at pos and its kind; returns the position after it.
std::size_t take_sign(std::string_view line, std::size_t pos, Redirection::Kind* kind) {
  if (line[pos] == '<') {
    *kind = Redirection::Kind::input;
    return pos + 1;
  }
  if (pos + 1 < line.size() && line[pos + 1] == '>') {
    *kind = Redirection::Kind::append;
    return pos + 2;
  }
  *kind = Redirection::Kind::output;
  return pos + 1;
}

}  // namespace

ParsedLine parse_command_line(std::string_view line) {
  ParsedLine parsed;
  std::size_t pos = skip_blanks(line, 0);
  while (pos < line.size()) {
    if (is_sign(line[pos])) {
      Redirection r;
      pos = skip_blanks(line, take_sign(line, pos, &r.kind));
      std::string_view name = take_word(line, pos);
      if (name.empty()) parsed.syntax_error = true;
      else parsed.redirections.push_back({r.kind, std::string(name)});
      pos += name.size();
    } else {
      std::string_view word = take_word(line, pos);
      parsed.words.emplace_back(word);
      pos += word.size();
    }
    pos = skip_blanks(line, pos);
  }
  return parsed;
}

}  // namespace kcmd
