// services/names.h: name resolution for every file the tool, the sort
// command and the interpreter open.
//
// A name is upper-cased (a to z only) and completed with the current
// directory unless it starts with '/'. On a case-sensitive file system the
// name then reaches an existing file whose name differs only in ASCII case,
// component by component, the exact upper-case spelling first; a file that
// does not exist yet is spelled in upper case. So "krenvato.tmp" and
// "KRENVATO.TMP" are one file everywhere.
#pragma once

#include <string>

#include "services/text.h"

namespace services::names {

struct Resolved {
  std::string full_name;  // upper-cased, with the directory: identifies the file
  std::string path;       // the path to open: existing spellings where found
};

// a..z to A..Z, no other byte changed.
Text upper_ascii(Text text);

Resolved resolve(const Text& name);
// The same, relative to directory dir instead of the current directory.
Resolved resolve_in(const std::string& dir, const Text& name);

}  // namespace services::names
