// kcmd/file_names.h: the path the interpreter opens for a name in a
// redirection or in copy.
//
// "nul" in any case, with or without a colon, is the null device; every
// other name goes through the name resolution of the tool
// (services/names.h), so "krenvato.tmp" and "KRENVATO.TMP" are one file.
#pragma once

#include <string>

namespace kcmd {

bool is_null_device(const std::string& name);
std::string path_of(const std::string& name);

}  // namespace kcmd
