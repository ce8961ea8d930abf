// kcmd/report.cc: write_line and the texts of file failures.

#include "kcmd/report.h"

#include "messages/messages.h"
#include "platform/files.h"

namespace kcmd {

void write_line(int fd, const std::string& text) {
  std::string line = text + "\r\n";
  (void)platform::write_all(fd, line.data(), line.size());
}

const std::string& text_for(platform::ErrorKind kind) {
  using platform::ErrorKind;
  switch (kind) {
    case ErrorKind::not_found:
      return messages::text_of(53);  // "Datei nicht gefunden"
    case ErrorKind::access_denied:
      return messages::text_of(70);  // "Zugriff nicht gestattet"
    case ErrorKind::medium_full:
      return messages::text_of(61);  // "Diskette/Festplatte voll"
    case ErrorKind::no_resources:
      return messages::text_of(7);  // "Speicherkapazität reicht nicht aus"
    case ErrorKind::none:
    case ErrorKind::other:
      break;
  }
  return messages::text_of(57);  // "Geräte-E/A-Fehler"
}

}  // namespace kcmd
