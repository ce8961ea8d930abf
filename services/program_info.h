// services/program_info.h: --help and --version of the three programs.
//
// Only a command line that is exactly one of "--help", "-h", "/?" or
// "--version" asks for them; anything else (two words, "--helpx", "-- 2")
// goes to the program as before. The answer goes to standard output,
// before the program touches a file or the terminal: code page 437 bytes
// into a file or a pipe, the locale's glyphs on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace services {

enum class InfoRequest { none, help, version };

InfoRequest info_request(int argc, const char* const* argv);

// Writes the help text or "program version" to standard output; returns
// the exit status, 0.
int show_info(InfoRequest request, std::string_view program, const std::string& help);

}  // namespace services
