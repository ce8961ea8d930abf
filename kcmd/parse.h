// kcmd/parse.h: the interpreter's reading of a command line.
//
// A pure function of the line: no file is touched, so it can be driven by a
// fuzzer. Blanks (space and tab) separate words. '<' name, '>' name and
// '>>' name are redirections, with or without blanks after the sign, and
// need no blank before it ("msort<a>b" is the word msort with two
// redirections). A name or word ends at a blank or at the next sign. There
// is no quoting and no pipe: every other byte belongs to a word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kcmd {

struct Redirection {
  enum class Kind { input, output, append };
  Kind kind = Kind::input;
  std::string name;  // never empty
  bool operator==(const Redirection&) const = default;
};

struct ParsedLine {
  std::vector<std::string> words;  // none empty; the first is the command
  std::vector<Redirection> redirections;  // in the order written
  // A sign without a name after it: the line is not run.
  bool syntax_error = false;
};

ParsedLine parse_command_line(std::string_view line);

}  // namespace kcmd
