// platform/locale.cc: POSIX implementation of platform/locale.h.

#include "platform/locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

namespace platform {

// Draws both answers from the environment: the codeset through a temporary locale object, with "C"
// tried when the first cannot be made, and the control-sequence check from TERM.
std::string locale_codeset() {
  locale_t own = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (own == static_cast<locale_t>(nullptr)) own = ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  if (own == static_cast<locale_t>(nullptr)) return "ANSI_X3.4-1968";
  const char* codeset = ::nl_langinfo_l(CODESET, own);
  // Copied before freelocale, since the string may belong to the locale object.
  std::string result = codeset ? codeset : "";
  ::freelocale(own);
  return result;
}

bool terminal_knows_controls() {
  const char* term = std::getenv("TERM");
  return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

}  // namespace platform
