// kcmd/report.h: the interpreter's messages.
//
// Every message is a fixed text of messages/messages.h written with a CR LF
// line end, like every line the interpreter writes: code page 437 bytes into
// a file or a pipe, the locale's glyphs on a terminal
// (services/terminal_text.h). Failed writes are not reported: there is
// nowhere left to report them.
#pragma once

#include <string>

#include "platform/file_condition.h"

namespace kcmd {

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

void write_line(int fd, const std::string& text);
// The German text for a file that could not be opened, read or written:
// the text of the code the tool itself reports for that condition.
const std::string& text_for(platform::FileCondition condition);

}  // namespace kcmd
