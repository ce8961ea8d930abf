// kcmd/report.cc: write_line and the texts of file failures.

#include "kcmd/report.h"

#include "messages/messages.h"
#include "services/terminal_text.h"

namespace kcmd {

void write_line(int fd, const std::string& text) { services::terminal_text::write(fd, text + "\r\n"); }

const std::string& text_for(platform::FileCondition condition) {
  using platform::FileCondition;
  switch (condition) {
    case FileCondition::not_found:
      return messages::text_of(53);  // "Datei nicht gefunden"
    case FileCondition::path_not_found:
      return messages::text_of(76);  // "Pfad nicht gefunden"
    case FileCondition::access_refused:
      return messages::text_of(75);  // "Pfad-/Datei-Zugriffsfehler"
    case FileCondition::sharing_conflict:
    case FileCondition::write_protected:
    case FileCondition::foreign_link:
      return messages::text_of(70);  // "Zugriff nicht gestattet"
    case FileCondition::no_space:
      return messages::text_of(61);  // "Diskette/Festplatte voll"
    case FileCondition::directory_full:
    case FileCondition::too_many_files:
      return messages::text_of(67);  // "Zu viele Dateien"
    default:
      return messages::text_of(57);  // "Geräte-E/A-Fehler"
  }
}

}  // namespace kcmd
