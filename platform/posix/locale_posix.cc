// platform/posix/locale_posix.cc: POSIX implementation of platform/locale.h.

#include "platform/locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Works out the character encoding the environment asks for, and whether TERM names a terminal
// other than "dumb". The C library is asked first; the locale's name is parsed only when newlocale
// cannot build that locale.
constexpr const char* kCCodeset = "ANSI_X3.4-1968";

// The locale name that decides character classes, as setlocale reads it.
std::string named_locale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "";
}

// "language_TERRITORY.CODESET@modifier" -> "CODESET"; C without one.
std::string codeset_in_name(const std::string& name) {
  std::size_t dot = name.find('.');
  if (dot == std::string::npos) return kCCodeset;
  std::size_t at = name.find('@', dot);
  // For "de_DE.ISO-8859-15@euro" the dot is at 5 and the @ at 17, so 11 characters are taken:
  // "ISO-8859-15".
  return name.substr(dot + 1, at == std::string::npos ? std::string::npos : at - dot - 1);
}

}  // namespace

std::string locale_codeset() {
  locale_t own = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (own == static_cast<locale_t>(nullptr)) return codeset_in_name(named_locale());
  const char* codeset = ::nl_langinfo_l(CODESET, own);
  // Copied before freelocale, because the string may belong to the locale object.
  std::string result = codeset ? codeset : "";
  ::freelocale(own);
  return result;
}

bool terminal_knows_controls() {
  const char* term = std::getenv("TERM");
  return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

}  // namespace platform
