// services/terminal_text.cc: the locale's character set and the conversion
// for terminals.

#include "services/terminal_text.h"

#include "platform/files.h"
#include "platform/locale.h"
#include "platform/terminal.h"

namespace services::terminal_text {

// Converts code page 437 text on its way to a descriptor: write sends what for_descriptor returns,
// which depends on whether the descriptor is a terminal and, if so, on the cached charset.
messages::Charset charset() {
  // Set on the first call, so a later change of locale has no effect.
  static const messages::Charset c = messages::charset_of_codeset(platform::locale_codeset());
  return c;
}

std::string for_descriptor(int fd, std::string_view cp437) {
  if (!platform::is_terminal(fd)) return std::string(cp437);
  return messages::to_charset(cp437, charset());
}

void write(int fd, std::string_view cp437) {
  std::string bytes = for_descriptor(fd, cp437);
  (void)platform::write_all(fd, bytes.data(), bytes.size());
}

}  // namespace services::terminal_text
